#pragma once
// A throw-away certificate authority and a server certificate signed by it,
// made at test time with OpenSSL. PEM texts.
#include <string>

namespace talvo::testing {

struct TestCertificates {
  std::string ca_cert_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

// The server certificate names `host` (a DNS name) and, when `with_loopback_ip`,
// the address 127.0.0.1 as well.
TestCertificates make_test_certificates(const std::string& host, bool with_loopback_ip);

}  // namespace talvo::testing
