// Certificates made by a test: a certificate authority of its own and the server certificates it
// issues, valid or expired, for whichever names the test asks. A test of HTTPS gives its authority to
// the Internet services through their setting (LUMORA_INTERNET_AUTHORITIES, see win/wininet.h), so that
// nothing of the machine's store of authorities is read for trust or changed.
#ifndef LUMORA_TESTS_SUPPORT_TEST_CERTIFICATES_H
#define LUMORA_TESTS_SUPPORT_TEST_CERTIFICATES_H

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace lumora_test {

// A certificate and its private key, both PEM text.
struct Tls_identity {
    std::string certificate_pem;
    std::string key_pem;
};

// How a certificate is made: its key, an EC key on P-256 or (rsa_bits other than 0) an RSA key of that
// many bits, and the digest its signer signs it with ("SHA256", "SHA1").
struct Certificate_kind {
    int rsa_bits = 0;
    std::string digest = "SHA256";
};

class Test_authority {
public:
    // A self-signed authority of that common name (a key and signature as `kind` says), valid from a
    // day ago for a year.
    explicit Test_authority(const std::string& name, const Certificate_kind& kind = {});

    const std::string& certificate_pem() const { return identity_.certificate_pem; }

    // A server certificate the authority signs, for `names` as a subject alternative name lists them
    // ("IP:127.0.0.1,DNS:localhost"), valid from `valid_from` to `valid_to` seconds from now (negative:
    // in the past), of the key and signed with the digest `kind` says. Throws std::runtime_error when
    // the TLS library refuses a step.
    Tls_identity issue(const std::string& names, long valid_from, long valid_to,
                       const Certificate_kind& kind = {}) const;

private:
    Tls_identity identity_;
};

// A test authority the Internet services trust for the life of the object, as an administrator would
// give it to them: its certificate in a file of a temporary folder, named by
// LUMORA_INTERNET_AUTHORITIES (the setting as it was comes back afterwards).
class Trusted_test_authority : public Test_authority {
public:
    explicit Trusted_test_authority(const std::string& name);

    // The file of the authority's certificate.
    const std::string& file() const { return file_; }

private:
    Temp_folder folder_;
    std::string file_;
    Scoped_env setting_;
};

}  // namespace lumora_test

#endif  // LUMORA_TESTS_SUPPORT_TEST_CERTIFICATES_H
