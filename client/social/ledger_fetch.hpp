#pragma once
// The arena ledger boards fetch: one anonymous GET of the relay's boards
// with its own deadlines, one attempt. On success it posts the boards as
// they came (TaskResult LedgerBoards) and asks for a repaint; every failure
// (no client, no connection within 6 s, no whole answer within 10 s, a
// status from 400 to 599, a body that is not exactly an array of boards)
// ends it quietly: nothing posted, no line, no repaint.
#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "client/accounts/task_result.hpp"
#include "client/runtime/channel.hpp"
#include "client/runtime/http_client.hpp"
#include "client/runtime/repaint.hpp"

namespace talvo {

inline constexpr std::chrono::seconds kLedgerConnectTimeout{6};
inline constexpr std::chrono::seconds kLedgerRequestTimeout{10};

// The base trimmed, trailing "/" removed, then "/v1/hmg/boards".
std::string ledger_boards_url(std::string_view relay_base);

HttpClientSettings ledger_http_settings();

struct LedgerFetchContext {
  ChannelSender<TaskResult> results;
  RepaintHandle repaint;
  HttpClientSettings http = ledger_http_settings();
};

boost::asio::awaitable<void> fetch_ledger_boards(LedgerFetchContext ctx, std::string url);

}  // namespace talvo
