/*
 * Makes keys and certificates with OpenSSL and hands them out as PEM text. Both kinds of
 * certificate pass through the same steps in order: a key, an unsigned body with name, dates and
 * public key, the issuer's name, the extensions, and last the signature, which covers all that was
 * set before. An authority keeps its identity as text alone, so issue parses it back into OpenSSL
 * objects on each call. A step that fails throws through require, and the unique_ptr aliases free
 * what was made until then.
 */
#include "tests/support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace lumora_test {

namespace {

// EVP_PKEY counts its references and a certificate takes its own with X509_set_pubkey, so a Key
// may be released before or after the certificate that holds it.
struct Key_free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct Certificate_free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct Bio_free {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, Key_free>;
using Certificate = std::unique_ptr<X509, Certificate_free>;
using Bio = std::unique_ptr<BIO, Bio_free>;

// Turns OpenSSL's status returns into an exception that names the step.
void require(bool done, const char* step)
{
    if (!done) throw std::runtime_error(std::string("test certificate: ") + step);
}

std::string text_of(BIO* bio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied into the string before
    // the caller's Bio frees them.
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pem_of(X509* certificate)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    require(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "writing a certificate");
    return text_of(bio.get());
}

std::string pem_of(EVP_PKEY* key)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase: the key is written unencrypted, which lets issue read it back
    // without a password callback.
    require(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "writing a key");
    return text_of(bio.get());
}

Bio reader_of(const std::string& pem)
{
    // The BIO reads the string's bytes in place and copies nothing, so the string must outlive the
    // returned Bio; issue passes members of identity_.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    require(bio != nullptr, "reading PEM text");
    return bio;
}

// Builds the extension from OpenSSL's configuration syntax, as in "critical,CA:TRUE". Text that
// OpenSSL cannot parse, such as a malformed list of names, gives a null extension and throws.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Values such as "hash" and "keyid" are computed from these two certificates: the first from
    // the subject's public key, the second from the issuer's key identifier. Both must be filled
    // in before the call.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "making an extension");
    // The certificate stores a copy, at the end of its list (-1). Ours is freed before the result
    // is checked, so that a throw does not leak it.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "adding an extension");
}

// A certificate of that common name for `key`, its dates set; serials differ between certificates.
Certificate unsigned_certificate(const std::string& common_name, EVP_PKEY* key, long valid_from, long valid_to)
{
    static std::atomic<long> serial{1};
    Certificate certificate(X509_new());
    require(certificate != nullptr, "making a certificate");
    X509* c = certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    // The dates are offsets in seconds from the current time. The serial is raised before use, so
    // the first certificate gets 2.
    require(X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), ++serial) == 1 &&
                X509_gmtime_adj(X509_getm_notBefore(c), valid_from) != nullptr &&
                X509_gmtime_adj(X509_getm_notAfter(c), valid_to) != nullptr && X509_set_pubkey(c, key) == 1,
            "filling a certificate");
    // This name belongs to the certificate: the entry added below changes it in place, and it must
    // not be freed here.
    X509_NAME* name = X509_get_subject_name(c);
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1,
            "naming a certificate");
    return certificate;
}

Key key_of(const Certificate_kind& kind)
{
    // With rsa_bits 0 the key is on P-256; 2048 would give an RSA key of 2048 bits.
    Key key(kind.rsa_bits != 0 ? EVP_RSA_gen(static_cast<unsigned int>(kind.rsa_bits)) : EVP_EC_gen("P-256"));
    require(key != nullptr, "making a key");
    return key;
}

// Signs the certificate with the key and the digest the kind names.
void sign(X509* certificate, EVP_PKEY* key, const Certificate_kind& kind, const char* step)
{
    // An unknown digest name gives null and throws under the caller's step. X509_sign returns the
    // signature's length, hence the test for more than 0.
    const EVP_MD* digest = EVP_get_digestbyname(kind.digest.c_str());
    require(digest != nullptr && X509_sign(certificate, key, digest) > 0, step);
}

}  // namespace

Test_authority::Test_authority(const std::string& name, const Certificate_kind& kind)
{
    const Key key = key_of(kind);
    constexpr long day = 24 * 60 * 60;
    // From 86,400 seconds ago to 31,536,000 seconds ahead.
    const Certificate certificate = unsigned_certificate(name, key.get(), -day, 365 * day);
    X509* c = certificate.get();
    // Issuer and subject are the same name, and the signature below is made with the certificate's
    // own key: that makes it self-signed.
    require(X509_set_issuer_name(c, X509_get_subject_name(c)) == 1, "naming the issuer");
    add_extension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Certificates from issue point to their authority by this identifier, through their "keyid"
    // extension.
    add_extension(c, c, NID_subject_key_identifier, "hash");
    sign(c, key.get(), kind, "signing the authority");
    identity_ = {pem_of(c), pem_of(key.get())};
}

Tls_identity Test_authority::issue(const std::string& names, long valid_from, long valid_to,
                                   const Certificate_kind& kind) const
{
    const Bio authority_text = reader_of(identity_.certificate_pem);
    const Certificate authority(PEM_read_bio_X509(authority_text.get(), nullptr, nullptr, nullptr));
    const Bio authority_key_text = reader_of(identity_.key_pem);
    const Key authority_key(PEM_read_bio_PrivateKey(authority_key_text.get(), nullptr, nullptr, nullptr));
    require(authority != nullptr && authority_key != nullptr, "reading the authority");

    const Key key = key_of(kind);
    const Certificate certificate = unsigned_certificate("Lumora test server", key.get(), valid_from, valid_to);
    X509* c = certificate.get();
    // A verifier finds the authority by this name, so it must equal the authority's subject.
    require(X509_set_issuer_name(c, X509_get_subject_name(authority.get())) == 1, "naming the issuer");
    add_extension(c, authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, authority.get(), NID_ext_key_usage, "serverAuth");
    add_extension(c, authority.get(), NID_subject_alt_name, names.c_str());
    add_extension(c, authority.get(), NID_authority_key_identifier, "keyid");
    // The authority's key signs, but the digest comes from the kind of the new certificate, so a
    // SHA256 authority can issue one signed with SHA1.
    sign(c, authority_key.get(), kind, "signing a certificate");
    return {pem_of(c), pem_of(key.get())};
}

namespace {

// The certificate written to a file of the folder; the file's path.
std::string written(const Temp_folder& folder, const std::string& certificate_pem)
{
    folder.write("authority.pem", certificate_pem);
    return (folder / "authority.pem").string();
}

}  // namespace

// The members are initialized in the order of their declaration, and each needs the one before:
// the file is written into the folder, then the setting names the file. Destruction runs
// backwards, so the setting is restored before the folder is removed.
Trusted_test_authority::Trusted_test_authority(const std::string& name)
    : Test_authority(name),
      folder_("lumora_authority"),
      file_(written(folder_, certificate_pem())),
      setting_("LUMORA_INTERNET_AUTHORITIES", file_.c_str())
{
}

}  // namespace lumora_test
