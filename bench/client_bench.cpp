// SPDX-License-Identifier: MIT
// Benchmarks of what the client adds to one HTTP exchange with the module, measured side by side in
// one run against an in-process simulator, and printed at the end as ratios.
#include "bench/bench_support.h"
#include "link/channels.h"
#include "link/decode.h"
#include "link/exchange.h"
#include "link/scan.h"
#include "sim/simulator.h"
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Module {
  kalvoro::sim::Simulator simulator;
  int port;
  explicit Module(kalvoro::sim::Inputs inputs = kalvoro::sim::Inputs::Changing)
      : simulator(optionsWith(inputs)), port(simulator.start("127.0.0.1", 0).value_or(0)) {}
  static kalvoro::sim::SimulatorOptions optionsWith(kalvoro::sim::Inputs inputs) {
    kalvoro::sim::SimulatorOptions options;
    options.inputs = inputs;
    return options;
  }
};

Module& module() {
  static Module instance;
  return instance;
}

// A module whose answers never change: a Refresh then repaints nothing but the status line.
Module& steadyModule() {
  static Module instance(kalvoro::sim::Inputs::Steady);
  return instance;
}

std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

std::string moduleUrl(const Module& target = module()) {
  return "http://127.0.0.1:" + std::to_string(target.port) + "/current_state.xml?pw=admin&";
}

// The exchange and nothing else: a fresh handle and "Connection: close", as the client makes it.
bool bareGet(const std::string& url) {
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  const bool received = curl_easy_perform(easy) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  benchmark::DoNotOptimize(body);
  return received;
}

void BM_RawGet(benchmark::State& state) {
  const std::string url = moduleUrl();
  for (auto _ : state)
    if (!bareGet(url))
      state.SkipWithError("the GET failed");
}

// The link's own exchange: the same GET with the URL checked, the limits set and the answer decoded.
void BM_LinkFetch(benchmark::State& state) {
  const std::string url = moduleUrl();
  for (auto _ : state) {
    const auto response = kalvoro::fetch(url);
    if (!response)
      state.SkipWithError("the GET failed");
    benchmark::DoNotOptimize(kalvoro::decodeBody(response->body, response->contentType));
  }
}

// Decoding a module's answer, the same bytes under each label: UTF-8's and the single-byte encodings'
// own paths, and the multi-byte decoders reading the ASCII that such an answer mostly is.
void BM_DecodeBody(benchmark::State& state, const char* charset) {
  kalvoro::sim::Module twin;
  const std::string body = twin.document();
  const std::string contentType = std::string("text/xml; charset=") + charset;
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvoro::decodeBody(body, contentType));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The real window, shown offscreen and pointed at the simulator.
struct ShownWindow {
  Form1 form;
  explicit ShownWindow(const Module& target = module()) {
    form.findChild<QLineEdit*>("portTextBox")->setText(QString::number(target.port));
    kalvoro::bench::showUntilPainted(form);
  }
  bool succeeded() const { return form.findChild<QLabel*>("statusLabel")->text() == "Success"; }
};

void runCycles(benchmark::State& state, const char* control, const Module& target = module()) {
  ShownWindow window(target);
  auto* button = window.form.findChild<QAbstractButton*>(control);
  for (auto _ : state) {
    button->click();
    if (!window.succeeded())
      state.SkipWithError("the command did not end in Success");
  }
}

void BM_RefreshCycle(benchmark::State& state) { runCycles(state, "refreshButton"); }
void BM_ToggleCycle(benchmark::State& state) { runCycles(state, "doValue1"); }
void BM_RefreshCycleSteady(benchmark::State& state) { runCycles(state, "refreshButton", steadyModule()); }

// How many texts each answer of the module changes from the one before, on average: the labels a
// Refresh must repaint.
int changedTextsPerAnswer(kalvoro::sim::Inputs inputs) {
  constexpr int kAnswers = 64;
  kalvoro::sim::Module twin(std::nullopt, kalvoro::sim::Names::English, inputs);
  const auto texts = [&twin] {
    const kalvoro::ModuleState state = kalvoro::scan(kalvoro::fromUtf8(twin.document())).state;
    std::vector<kalvoro::Text> all;
    kalvoro::forEachField(state, [&all](const auto&, int, const auto&, const auto& value) {
      if constexpr (std::is_same_v<std::decay_t<decltype(value)>, kalvoro::Text>)
        all.push_back(value);
    });
    return all;
  };
  int changes = 0;
  std::vector<kalvoro::Text> shown = texts();
  for (int i = 0; i < kAnswers; ++i) {
    std::vector<kalvoro::Text> next = texts();
    for (std::size_t t = 0; t < next.size(); ++t)
      changes += next[t] != shown[t];
    shown = std::move(next);
  }
  return (changes + kAnswers / 2) / kAnswers;
}

// The floor of a command in this design, without any of the client's own work: a blank window of the
// client's size, face and label size paints the in-progress text and the labels the last answer
// changed before it blocks in the bare GET, then takes the new texts, as the cycle does.
class FloorWindow {
public:
  FloorWindow(int changedLabels, bool withBox) {
    window_.setFixedSize(664, 526);
    QFont face = window_.font();
    face.setPointSize(8);
    window_.setFont(face);
    for (int i = 0; i < changedLabels; ++i) {
      auto* label = new QLabel(&window_);
      label->setGeometry(8 + 72 * (i / 20), 8 + 24 * (i % 20), 65, 17);
      label->setAlignment(Qt::AlignCenter);
      labels_.push_back(label);
    }
    if (withBox) {
      box_ = new QCheckBox(&window_);
      box_->setGeometry(600, 8, 17, 17);
    }
    status_ = new QLabel(&window_);
    status_->setGeometry(8, 496, 641, 17);
    status_->setAlignment(Qt::AlignCenter);
    kalvoro::bench::showUntilPainted(window_);
  }

  bool cycle(const std::string& url) {
    status_->setText("Connecting...");
    QCoreApplication::processEvents();
    const bool received = bareGet(url);
    ++answer_;
    for (QLabel* label : labels_)
      label->setText(QString::number(answer_));
    if (box_)
      box_->toggle();
    status_->setText("Success");
    return received;
  }

private:
  QWidget window_;
  std::vector<QLabel*> labels_;
  QCheckBox* box_ = nullptr;
  QLabel* status_ = nullptr;
  int answer_ = 0;
};

void runFloor(benchmark::State& state, kalvoro::sim::Inputs inputs, bool withBox, const Module& target) {
  const int changed = changedTextsPerAnswer(inputs);
  FloorWindow window(changed, withBox);
  const std::string url = moduleUrl(target);
  for (auto _ : state)
    if (!window.cycle(url))
      state.SkipWithError("the GET failed");
  state.counters["changed_labels"] = changed;
}

void BM_FloorRefresh(benchmark::State& state) { runFloor(state, kalvoro::sim::Inputs::Changing, false, module()); }
void BM_FloorToggle(benchmark::State& state) { runFloor(state, kalvoro::sim::Inputs::Changing, true, module()); }
void BM_FloorUnchanged(benchmark::State& state) {
  runFloor(state, kalvoro::sim::Inputs::Steady, false, steadyModule());
}

// Successive answers differ, so that every scan writes changed texts as a real Refresh does.
std::vector<std::u16string> simulatorDocuments(std::size_t padding = 0) {
  kalvoro::sim::Module twin;
  std::vector<std::u16string> documents;
  for (int i = 0; i < 2; ++i) {
    std::u16string document = kalvoro::fromUtf8(twin.document());
    for (std::size_t at = document.find(u'\n'); padding > 0 && at != std::u16string::npos;
         at = document.find(u'\n', at + padding + 1))
      document.insert(at, padding, u' ');
    documents.push_back(std::move(document));
  }
  return documents;
}

void BM_ScanIntoWindow(benchmark::State& state) {
  ShownWindow window;
  const auto documents = simulatorDocuments();
  std::size_t i = 0;
  for (auto _ : state)
    window.form.updateValues(documents[i++ % 2]);
}

// The scan alone, of the two documents in turn, into the values it returns.
void scanEach(benchmark::State& state, const std::vector<std::u16string>& documents) {
  std::size_t i = 0;
  bool failed = false;
  for (auto _ : state) {
    const kalvoro::Scanned scanned = kalvoro::scan(documents[i++ % 2]);
    failed = failed || scanned.failure;
    benchmark::DoNotOptimize(scanned);
  }
  if (failed)
    state.SkipWithError("the scan failed");
}

void BM_Scan(benchmark::State& state) { scanEach(state, simulatorDocuments()); }

// The same 34 channels with blanks between the lines, up to about the size given in characters.
void BM_ScanGrowth(benchmark::State& state) {
  const auto plain = simulatorDocuments();
  const std::size_t lines = std::count(plain[0].begin(), plain[0].end(), u'\n');
  const std::size_t target = static_cast<std::size_t>(state.range(0));
  const auto documents = simulatorDocuments(target > plain[0].size() ? (target - plain[0].size()) / lines : 0);
  scanEach(state, documents);
  state.counters["chars"] = static_cast<double>(documents[0].size());
}

// Start-up inside this warm process, where the fonts, the style and the plugins are loaded already and
// the window's destruction falls inside the timing: the window's own share of start-up, which
// scripts/bench takes whole, from starting a program until its first paint reaches the X server.
void BM_StartupForm1(benchmark::State& state) {
  for (auto _ : state) {
    Form1 window;
    kalvoro::bench::showUntilPainted(window);
  }
}

void BM_StartupBlankWindow(benchmark::State& state) {
  for (auto _ : state) {
    QWidget window;
    window.setFixedSize(664, 526);
    kalvoro::bench::showUntilPainted(window);
  }
}

// A window draws no text until it has a label: the first one loads the fonts.
void BM_StartupLabelledWindow(benchmark::State& state) {
  for (auto _ : state) {
    kalvoro::bench::LabelledWindow window;
    kalvoro::bench::showUntilPainted(window);
  }
}

BENCHMARK(BM_RawGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LinkFetch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeBody, utf8, "utf-8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, windows1251, "windows-1251")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, gb18030, "gb18030")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, shiftJis, "shift_jis")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeBody, eucKr, "euc-kr")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ToggleCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RefreshCycleSteady)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FloorRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FloorToggle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FloorUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScanIntoWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Scan)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScanGrowth)->Unit(benchmark::kMicrosecond)->UseRealTime()->Arg(4000)->Arg(16000)->Arg(32000);
BENCHMARK(BM_StartupForm1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartupBlankWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartupLabelledWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the usual table, and keeps each benchmark's time (in microseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> microseconds;
  std::map<std::string, double> chars;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
        continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty())
        name += "/" + run.run_name.args;
      microseconds[name] = run.GetAdjustedRealTime();
      if (const auto found = run.counters.find("chars"); found != run.counters.end())
        chars[name] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatios() const {
    auto ratio = [this](const char* name, const std::string& over, const std::string& under) {
      if (microseconds.contains(over) && microseconds.contains(under))
        std::printf("%s: %.3f\n", name, microseconds.at(over) / microseconds.at(under));
    };
    ratio("link_fetch_over_raw_get", "BM_LinkFetch", "BM_RawGet");
    ratio("refresh_over_raw_get", "BM_RefreshCycle", "BM_RawGet");
    ratio("toggle_over_raw_get", "BM_ToggleCycle", "BM_RawGet");
    ratio("refresh_unchanged_answer_over_raw_get", "BM_RefreshCycleSteady", "BM_RawGet");
    ratio("refresh_over_floor", "BM_RefreshCycle", "BM_FloorRefresh");
    ratio("toggle_over_floor", "BM_ToggleCycle", "BM_FloorToggle");
    ratio("unchanged_over_floor", "BM_RefreshCycleSteady", "BM_FloorUnchanged");
    ratio("scan_share_of_refresh", "BM_ScanIntoWindow", "BM_RefreshCycle");
    ratio("in_process_startup_over_blank_window", "BM_StartupForm1", "BM_StartupBlankWindow");
    ratio("in_process_startup_over_labelled_window", "BM_StartupForm1", "BM_StartupLabelledWindow");
    for (const auto& [name, size] : chars)
      std::printf("scan_us_per_kchar_%s: %.4f\n", name.substr(name.find('/') + 1).c_str(),
                  microseconds.at(name) / (size / 1000.0));
  }
};

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  return 0;
}
