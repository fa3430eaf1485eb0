/*
 * Makes a new P-256 key and a certificate signed with that same key, loads both into a TLS server
 * context and writes the certificate out as PEM, all in memory. A failure in one of the checked
 * steps ends the program.
 */
#include "support/test_cert.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace agent_test {

namespace {

[[noreturn]] void cert_fail(const char* what) {
    std::fprintf(stderr, "test certificate: %s failed\n", what);
    std::abort();
}

// The certificate is passed as both issuer and subject, since it signs itself. X509_add_ext adds a
// copy, so `ext` is still ours to free.
void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) cert_fail("an extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

TestCert make_test_cert() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) cert_fail("the key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    // The signature covers the fields set above, so it comes after them.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) cert_fail("signing");

    // The context takes its own references to the key and the certificate, so it outlives the
    // pointers here.
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context || SSL_CTX_use_certificate(context.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
        cert_fail("the server context");
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(out.get(), cert.get());
    char* data = nullptr;
    // `data` points into the BIO's memory, so the bytes are copied before `out` goes.
    long size = BIO_get_mem_data(out.get(), &data);
    return TestCert{context, std::string(data, static_cast<std::size_t>(size))};
}

}  // namespace agent_test
