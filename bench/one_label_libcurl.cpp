// SPDX-License-Identifier: MIT
// The one-label program with libcurl: its chain of libraries loaded at start, and, at a click, libcurl
// set up and one GET of the module's state on the address and port the client offers, as the client's
// first Refresh makes it. What it adds to the one-label program is libcurl's share of the client's
// start-up and memory.
#include "bench/bench_support.h"

#include <QApplication>

#include <curl/curl.h>

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

class FetchingWindow : public kalvoro::bench::LabelledWindow {
protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* easy = initialised ? curl_easy_init() : nullptr;
    if (!easy)
      return;
    curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
    curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:7171/current_state.xml?pw=admin&");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(easy);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
  }
};

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  FetchingWindow window;
  window.show();
  return application.exec();
}
