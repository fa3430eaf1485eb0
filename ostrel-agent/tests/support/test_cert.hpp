// A self-signed certificate for 127.0.0.1 and localhost, made by the test that needs it: a key and a
// certificate for the fake server's https mode, and the certificate as a PEM file a client can trust.
#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace agent_test {

struct TestCert {
    std::shared_ptr<SSL_CTX> context;  // a server context holding the key and the certificate
    std::string pem;                   // the certificate
};

// Aborts the test program when OpenSSL cannot make one (nothing a test could go on with).
TestCert make_test_cert();

}  // namespace agent_test
