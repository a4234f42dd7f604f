// Sets or removes an environment variable for the life of a test and restores it afterwards; and the
// time zone (TZ) likewise.
#ifndef LUMORA_TESTS_SUPPORT_SCOPED_ENV_H
#define LUMORA_TESTS_SUPPORT_SCOPED_ENV_H

#include <cstdlib>
#include <ctime>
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

// TZ for the life of a test, so that its local times do not depend on the machine or on ctest. The C
// library is told at once and again on the way out: localtime_r alone need not read TZ again.
class Scoped_time_zone {
public:
    explicit Scoped_time_zone(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
    ~Scoped_time_zone()
    {
        zone_.reset();
        tzset();
    }
    Scoped_time_zone(const Scoped_time_zone&) = delete;
    Scoped_time_zone& operator=(const Scoped_time_zone&) = delete;

private:
    std::optional<Scoped_env> zone_;
};

#endif  // LUMORA_TESTS_SUPPORT_SCOPED_ENV_H
