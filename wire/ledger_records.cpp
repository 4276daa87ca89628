#include "wire/ledger_records.hpp"

namespace talvo {

DecodeResult<std::vector<HmgLevelBoard>> decode_hmg_boards_text(std::string_view text) {
  return decode_json_text<std::vector<HmgLevelBoard>>(text);
}

}  // namespace talvo
