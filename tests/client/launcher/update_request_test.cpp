// Where the updater's requests go and what they carry: chunk source forms,
// chunk addresses with their token, origins and prepared requests.
#include <gtest/gtest.h>

#include "client/launcher/chunk_source.hpp"
#include "client/launcher/update_request.hpp"

namespace talvo {
namespace {

constexpr std::string_view kRelay = "https://relay.orlem.net";
constexpr std::string_view kHash = "ab12";

// One source text with the form, address and token use it must lead to. The form is the index of
// the alternative in ChunkSource, so reordering that variant changes these numbers.
struct SourceCase {
  const char* text;
  std::size_t form;  // 0 LocalDir, 1 BaseUrl, 2 GameApi
  const char* chunk_url;  // with the worker token "tok"
  bool token;  // the request may carry it
};

// The text is first classified, then the chunk is located from the result alone. For the relay
// form the address is rebuilt from kRelay and the game id, so whatever host or path the text held
// does not reach the request. That is why a text that merely starts like the relay's address still
// sends its token to the relay. The other forms append the hash with ".zst", adding a "chunks"
// folder to a base address only when it does not already end in one.
TEST(ChunkSource, FormAddressAndTokenFollowTheSourceText) {
  const std::vector<SourceCase> cases{
      {"https://relay.orlem.net/v1/games/morrowgale/chunks", 2,
       "https://relay.orlem.net/v1/games/morrowgale/chunks/ab12", true},
      {"https://RELAY.ORLEM.NET/V1/GAMES/MORROWGALE/CHUNKS", 2,
       "https://relay.orlem.net/v1/games/morrowgale/chunks/ab12", true},
      // The game id comes from the manifest, not from the address.
      {"https://relay.orlem.net/v1/games/other/chunks", 2, "https://relay.orlem.net/v1/games/morrowgale/chunks/ab12",
       true},
      {"https://relay.orlem.net.cdn.example/x", 2, "https://relay.orlem.net/v1/games/morrowgale/chunks/ab12", true},
      // A store apart from the relay never gets the token.
      {"https://cdn.example/builds", 1, "https://cdn.example/builds/chunks/ab12.zst", false},
      {"https://cdn.example/builds/chunks/", 1, "https://cdn.example/builds/chunks/ab12.zst", false},
      {"http://relay.orlem.net/v1/games/morrowgale/chunks", 1,
       "http://relay.orlem.net/v1/games/morrowgale/chunks/ab12.zst", false},
      {"/srv/chunks", 0, "", false},
      {"HTTPS://cdn.example", 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ChunkSource source = choose_chunk_source(c.text, kRelay, "morrowgale", "tok");
    EXPECT_EQ(source.index(), c.form);
    // A worker token is offered for every form, so a missing bearer shows that the form withheld
    // it, not that there was none to send.
    const ChunkLocation where = locate_chunk(source, kHash, std::string("tok"));
    EXPECT_EQ(where.url, c.chunk_url);
    EXPECT_EQ(where.bearer.has_value(), c.token);
    // Only the directory form is sure to have a file, so the optional is dereferenced under this
    // check; its url is expected to be empty.
    if (c.form == 0) {
      EXPECT_EQ(*where.file, std::filesystem::path(c.text) / "ab12.zst");
    }
  }
}

// A worker token wins when it has text; null and empty both fall back to the source's own token.
// That one is trimmed first, so "  own \t" is sent as "own" and a token of spaces alone gives no
// bearer at all. The bearer also names the origin it belongs to, in the form url_origin produces,
// with the default port written out.
TEST(ChunkSource, TheRelayFormFallsBackToItsOwnTokenTrimmed) {
  const ChunkSource api = GameApi{std::string(kRelay), "morrowgale", std::string("  own \t")};
  EXPECT_EQ(locate_chunk(api, kHash, std::nullopt).bearer->token, "own");
  EXPECT_EQ(locate_chunk(api, kHash, std::string()).bearer->token, "own");
  EXPECT_EQ(locate_chunk(api, kHash, std::string("worker")).bearer->token, "worker");
  const ChunkSource bare = GameApi{std::string(kRelay), "morrowgale", std::string("   ")};
  EXPECT_FALSE(locate_chunk(bare, kHash, std::nullopt).bearer);
  EXPECT_EQ(locate_chunk(api, kHash, std::nullopt).bearer->origin, "https://relay.orlem.net:443");
}

// Origins are compared as plain strings, so they must be normalised: the host is lowercased and a
// missing port becomes 443 or 80. The first two addresses therefore give the same origin. Another
// scheme, or none, has no origin.
TEST(UpdateRequest, OriginsCompareSchemeHostAndPort) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
      {"https://Relay.Orlem.NET/v1/x", "https://relay.orlem.net:443"},
      {"https://relay.orlem.net:443/", "https://relay.orlem.net:443"},
      {"http://127.0.0.1:8080/a?b", "http://127.0.0.1:8080"},
      {"HTTP://localhost/", "http://localhost:80"},
      {"https://[::1]:9/", "https://[::1]:9"},
      {"ftp://relay.orlem.net/", std::nullopt},
      {"relay.orlem.net/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(url_origin(url), origin) << url;
}

struct RequestCase {
  const char* address;
  std::optional<std::string> token;
  const char* url;  // empty: refused
  const char* authorization;  // empty: no header
};

// A blank token just leaves the header out, but one with a line break inside refuses the whole
// request, since it could not stand in a single header value. Addresses that are not http or https
// are refused as well.
TEST(UpdateRequest, BuildGetRequestTrimsAndAddsOnlyAUsableToken) {
  const std::vector<RequestCase> cases{
      {" https://relay.orlem.net/m \n", std::string(" tok "), "https://relay.orlem.net/m", "Bearer tok"},
      {"https://relay.orlem.net/m", std::string("   "), "https://relay.orlem.net/m", ""},
      {"https://relay.orlem.net/m", std::nullopt, "https://relay.orlem.net/m", ""},
      {"https://relay.orlem.net/m", std::string("a\nb"), "", ""},
      {"not a url", std::nullopt, "", ""},
      {"file:///etc/passwd", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto r = build_get_request(c.address, c.token ? std::optional<std::string_view>(*c.token) : std::nullopt);
    if (std::string_view(c.url).empty()) {
      ASSERT_FALSE(r);
      // Only the outermost message of the error chain is fixed here; the causes behind it may
      // vary.
      EXPECT_EQ(r.error().chain().front(), std::string("Failed to construct HTTP GET request for ") + c.address);
      continue;
    }
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->url, c.url);
    if (std::string_view(c.authorization).empty()) {
      EXPECT_TRUE(r->headers.empty());
    } else {
      ASSERT_EQ(r->headers.size(), 1u);
      EXPECT_EQ(r->headers[0], (std::pair<std::string, std::string>("Authorization", c.authorization)));
    }
  }
}

}  // namespace
}  // namespace talvo
