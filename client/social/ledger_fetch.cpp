#include "client/social/ledger_fetch.hpp"

#include "client/accounts/relay_endpoint.hpp"
#include "wire/ledger_records.hpp"

namespace talvo {
namespace asio = boost::asio;

std::string ledger_boards_url(std::string_view relay_base) { return normalize_base_url(relay_base) + "/v1/hmg/boards"; }

HttpClientSettings ledger_http_settings() {
  HttpClientSettings s;
  s.connect_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kLedgerConnectTimeout);
  s.request_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kLedgerRequestTimeout);
  return s;
}

asio::awaitable<void> fetch_ledger_boards(LedgerFetchContext ctx, std::string url) {
  // Every failure is dropped where it arises: the rows already shown stay.
  auto client = HttpClient::create(ctx.http);
  if (!client) co_return;
  HttpRequest request{"GET", std::move(url), {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}}, {}};
  auto response = co_await client->send(std::move(request));
  if (!response) co_return;
  const u16 status = response->status();
  if (status >= 400 && status <= 599) co_return;
  auto body = co_await response->read_body();
  if (!body) co_return;
  auto boards = decode_hmg_boards_text(*body);
  if (!boards) co_return;
  // A receiver that is gone drops the list; the repaint is asked for anyway.
  (void)ctx.results.send(LedgerBoards{std::move(*boards)});
  ctx.repaint.request_repaint();
}

}  // namespace talvo
