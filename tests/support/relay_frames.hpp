#pragma once
// The relay frame fixture (tests/support/relay_frames.txt): one frame per
// line with the result it must decode to. Shared by the message decoder
// tests and the relay session tests, which send these frames over a socket.
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvo::testing {

struct RelayFrameCase {
  enum class Expect { Ok, Full, Error };
  Expect expect = Expect::Ok;
  std::string tag;      // Ok and Full: the kind's tag
  std::string message;  // Error: the whole failure text, position included
  std::string frame;
  int line = 0;  // in the fixture file, for failure messages
};

inline std::string relay_frames_path() { return std::string(TALVO_SOURCE_DIR) + "/tests/support/relay_frames.txt"; }

inline std::vector<RelayFrameCase> load_relay_frames() {
  std::ifstream in(relay_frames_path(), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + relay_frames_path());
  std::vector<RelayFrameCase> out;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    const auto tab = text.find('\t');
    if (tab == std::string::npos) throw std::runtime_error("fixture line without a tab: " + std::to_string(line));
    const std::string head = text.substr(0, tab);
    RelayFrameCase c;
    c.frame = text.substr(tab + 1);
    c.line = line;
    if (head.starts_with("ok ")) {
      c.expect = RelayFrameCase::Expect::Ok;
      c.tag = head.substr(3);
    } else if (head.starts_with("full ")) {
      c.expect = RelayFrameCase::Expect::Full;
      c.tag = head.substr(5);
    } else if (head.starts_with("err ")) {
      c.expect = RelayFrameCase::Expect::Error;
      c.message = head.substr(4);
    } else {
      throw std::runtime_error("fixture line with an unknown expectation: " + std::to_string(line));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The first frame of the fixture that decodes as `tag` (for tests that need
// a valid frame of some kind).
inline std::string relay_frame(const std::string& tag) {
  for (const auto& c : load_relay_frames()) {
    if (c.expect != RelayFrameCase::Expect::Error && c.tag == tag) return c.frame;
  }
  throw std::runtime_error("no fixture frame of kind " + tag);
}

}  // namespace talvo::testing
