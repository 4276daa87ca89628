/*
 * Checks how the relay's WebSocket URL is built from a base address, a token and an optional
 * character id. One table holds both good and bad inputs, and a single loop compares either the
 * URL or the error text, so a new rule needs only a new row.
 */
#include "client/session/relay_url.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

struct UrlCase {
  const char* base;
  const char* token;
  std::optional<std::string> char_id;
  const char* expected;  // the URL, or the failure text
  // Rows that expect a URL can leave this out; failure rows must set it to false, since it decides
  // how `expected` is read.
  bool ok = true;
};

TEST(RelayWsUrl, FollowsTheTable) {
  const UrlCase cases[] = {
      {"https://relay.example.com", "t", std::nullopt, "wss://relay.example.com/v1/ws?token=t&client_ver=0.2.25"},
      {"https://relay.example.com/", "t", std::nullopt, "wss://relay.example.com/v1/ws?token=t&client_ver=0.2.25"},
      {"ws://127.0.0.1:9/relay//", "t", std::nullopt, "ws://127.0.0.1:9/relay/v1/ws?token=t&client_ver=0.2.25"},
      {"http://localhost:8080/a/b/", "t", std::nullopt, "ws://localhost:8080/a/b/v1/ws?token=t&client_ver=0.2.25"},
      {"wss://r.example/x?old=1&token=zz", "t", "c1", "wss://r.example/x/v1/ws?token=t&client_ver=0.2.25&char_id=c1"},
      {"  https://r.example  ", " t ", " c1 ", "wss://r.example/v1/ws?token=t&client_ver=0.2.25&char_id=c1"},
      {"HTTPS://r.example", "t", std::nullopt, "wss://r.example/v1/ws?token=t&client_ver=0.2.25"},
      {"https://r.example", "t", "   ", "wss://r.example/v1/ws?token=t&client_ver=0.2.25"},
      {"https://r.example", "a b+c/é", std::nullopt, "wss://r.example/v1/ws?token=a+b%2Bc%2F%C3%A9&client_ver=0.2.25"},
      {"https://r.example", "A-z_0.9*~", std::nullopt, "wss://r.example/v1/ws?token=A-z_0.9*%7E&client_ver=0.2.25"},
      {"ftp://r.example", "t", std::nullopt, "Unsupported relay URL scheme 'ftp'", false},
      {"not a url", "t", std::nullopt, "Invalid TALVO relay base URL", false},
      {"https://", "t", std::nullopt, "Invalid TALVO relay base URL", false},
      {"", "t", std::nullopt, "Invalid TALVO relay base URL", false},
      {"http://relay.example.com", "t", std::nullopt,
       "refusing plain ws:// to relay.example.com: a token or password must not cross a network in clear text", false},
      {"ws://10.0.0.1", "t", std::nullopt,
       "refusing plain ws:// to 10.0.0.1: a token or password must not cross a network in clear text", false},
      {"http://[::1]:5/", "t", std::nullopt, "ws://[::1]:5/v1/ws?token=t&client_ver=0.2.25"},
  };
  for (const auto& c : cases) {
    // Names the base in a failure message, as all rows share the same assertions.
    SCOPED_TRACE(c.base);
    const auto url = build_relay_ws_url(c.base, c.token, c.char_id);
    if (c.ok) {
      ASSERT_TRUE(url.has_value()) << url.error();
      EXPECT_EQ(*url, c.expected);
    } else {
      ASSERT_FALSE(url.has_value()) << *url;
      EXPECT_EQ(url.error(), c.expected);
    }
  }
}

}  // namespace
}  // namespace talvo
