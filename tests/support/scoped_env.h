// Sets or removes an environment variable for the life of a test and restores it afterwards.
#ifndef LUMORA_TESTS_SUPPORT_SCOPED_ENV_H
#define LUMORA_TESTS_SUPPORT_SCOPED_ENV_H

#include <cstdlib>
#include <optional>
#include <string>

class Scoped_env {
public:
    // A null value removes the variable.
    Scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        set(value);
    }
    ~Scoped_env() { set(saved_ ? saved_->c_str() : nullptr); }
    Scoped_env(const Scoped_env&) = delete;
    Scoped_env& operator=(const Scoped_env&) = delete;

private:
    void set(const char* value)
    {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> saved_;
};

#endif  // LUMORA_TESTS_SUPPORT_SCOPED_ENV_H
