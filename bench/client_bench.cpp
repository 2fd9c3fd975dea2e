// SPDX-License-Identifier: MIT
// Benchmarks of what the client adds to one HTTP exchange with the module, measured side by side in
// one run against an in-process simulator, and printed at the end as ratios.
#include "bench/bench_support.h"
#include "link/channels.h"
#include "link/commands.h"
#include "link/decode.h"
#include "link/exchange.h"
#include "link/scan.h"
#include "link/url.h"
#include "sim/simulator.h"
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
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

// The link's own exchange, as the window has it made: the same GET, its URL composed from the settings and
// checked, the limits set and the answer decoded.
void BM_LinkFetch(benchmark::State& state) {
  const std::u16string port = kalvoro::fromUtf8(std::to_string(module().port));
  const kalvoro::Settings settings{u"127.0.0.1", port, u"admin"};
  for (auto _ : state) {
    const kalvoro::Answer answer = kalvoro::request(settings, {});
    if (!std::holds_alternative<std::u16string>(answer))
      state.SkipWithError("the GET failed");
    benchmark::DoNotOptimize(answer);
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

// The window's thread runs its event loop while the command under way waits, as the operator's does.
template <typename Window> void untilEnded(const Window& window) {
  while (window.busy())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The real window, shown and pointed at the simulator.
struct ShownWindow {
  Form1 form;
  explicit ShownWindow(const Module& target = module()) {
    form.findChild<QLineEdit*>("portTextBox")->setText(QString::number(target.port));
    kalvoro::bench::showUntilPainted(form);
  }
  /// One command, given by a click of the control, carried out to its end; whether it ended in Success.
  bool command(QAbstractButton* control) {
    control->click();
    untilEnded(form);
    return form.findChild<QLabel*>("statusLabel")->text() == "Success";
  }
};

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

// The bare GET on a thread of its own, one at a time, whose outcome comes back to the window's thread by a
// queued call: how the client's exchanges run.
class GetThread {
public:
  using Ended = std::function<void(bool received)>;

  GetThread(QObject* window, Ended ended)
      : window_(window), ended_(std::move(ended)), thread_([this](const std::stop_token& stop) { run(stop); }) {}

  void start(const std::string& url) {
    {
      const std::lock_guard lock(mutex_);
      next_ = url;
    }
    started_.notify_one();
  }

private:
  void run(const std::stop_token& stop) {
    for (;;) {
      std::string url;
      {
        std::unique_lock lock(mutex_);
        if (!started_.wait(lock, stop, [this] { return next_.has_value(); }))
          return;
        url = std::move(*next_);
        next_.reset();
      }
      const bool received = bareGet(url);
      const auto end = [this, received] { ended_(received); };
      QMetaObject::invokeMethod(window_, end, Qt::QueuedConnection);
    }
  }

  QObject* const window_;
  const Ended ended_;
  std::mutex mutex_;
  std::condition_variable_any started_;
  std::optional<std::string> next_;
  // Last, so that it stops and is joined before what it uses goes.
  std::jthread thread_;
};

// The floor of a command in this design, without any of the client's own work: a blank window of the
// client's size, face and label size shows the in-progress text (and, for a switch, the operator's tick)
// and hands the bare GET of the same request to its thread; the window's event loop paints meanwhile; the answer comes
// back by a queued call, and the window shows the new texts and "Success", as the cycle does.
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

  bool command(const std::string& url) {
    status_->setText("Connecting...");
    busy_ = true;
    if (box_) {
      // The switch, as the client sends it: the module's own work for it is not the client's.
      box_->toggle();
      get_.start(url + kalvoro::toUtf8(kalvoro::outputCommand(1, box_->isChecked())));
    } else {
      get_.start(url);
    }
    untilEnded(*this);
    return received_;
  }
  bool busy() const { return busy_; }

private:
  void answered(bool received) {
    ++answer_;
    for (QLabel* label : labels_)
      label->setText(QString::number(answer_));
    status_->setText("Success");
    received_ = received;
    busy_ = false;
  }

  QWidget window_;
  std::vector<QLabel*> labels_;
  QCheckBox* box_ = nullptr;
  QLabel* status_ = nullptr;
  int answer_ = 0;
  bool busy_ = false;
  bool received_ = false;
  GetThread get_{&window_, [this](bool received) { answered(received); }};
};

// The commands measured, each against its floor.
struct Cycle {
  const char* name;
  /// The window's control that gives the command.
  const char* control;
  kalvoro::sim::Inputs inputs;
  /// Whether the command ticks a box.
  bool switches;
};
constexpr Cycle kRefresh{"refresh", "refreshButton", kalvoro::sim::Inputs::Changing, false};
// Output 1's box, whose switch the floor sends too.
constexpr Cycle kToggle{"toggle", "doValue1", kalvoro::sim::Inputs::Changing, true};
// Against a module whose answers never change: a Refresh then shows nothing new but the status line.
constexpr Cycle kUnchanged{"unchanged", "refreshButton", kalvoro::sim::Inputs::Steady, false};
constexpr std::array kCycles{kRefresh, kToggle, kUnchanged};

const Module& moduleFor(const Cycle& cycle) {
  return cycle.inputs == kalvoro::sim::Inputs::Steady ? steadyModule() : module();
}

void runCycles(benchmark::State& state, const Cycle& cycle) {
  ShownWindow window(moduleFor(cycle));
  auto* control = window.form.findChild<QAbstractButton*>(cycle.control);
  for (auto _ : state)
    if (!window.command(control))
      state.SkipWithError("the command did not end in Success");
}

void runFloor(benchmark::State& state, const Cycle& cycle) {
  const int changed = changedTextsPerAnswer(cycle.inputs);
  FloorWindow window(changed, cycle.switches);
  const std::string url = moduleUrl(moduleFor(cycle));
  for (auto _ : state)
    if (!window.command(url))
      state.SkipWithError("the GET failed");
  state.counters["changed_labels"] = changed;
}

void BM_RefreshCycle(benchmark::State& state) { runCycles(state, kRefresh); }
void BM_ToggleCycle(benchmark::State& state) { runCycles(state, kToggle); }
void BM_RefreshCycleSteady(benchmark::State& state) { runCycles(state, kUnchanged); }
void BM_FloorRefresh(benchmark::State& state) { runFloor(state, kRefresh); }
void BM_FloorToggle(benchmark::State& state) { runFloor(state, kToggle); }
void BM_FloorUnchanged(benchmark::State& state) { runFloor(state, kUnchanged); }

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

} // namespace

namespace kalvoro::bench {

// The window's showing of an answer, without the exchange before it.
class AnswerShown {
public:
  static void show(Form1& window, const Answer& answer) { window.updateValues(answer); }
};

} // namespace kalvoro::bench

namespace {

void BM_ScanIntoWindow(benchmark::State& state) {
  ShownWindow window;
  const auto documents = simulatorDocuments();
  std::size_t i = 0;
  for (auto _ : state)
    kalvoro::bench::AnswerShown::show(window.form, documents[i++ % 2]);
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

  /// The ratios of the benchmarks run, each named with the suffix given.
  void printRatios(std::string_view suffix) const {
    auto ratio = [this, suffix](const char* name, const std::string& over, const std::string& under) {
      if (microseconds.contains(over) && microseconds.contains(under))
        std::printf("%s%.*s: %.3f\n", name, static_cast<int>(suffix.size()), suffix.data(),
                    microseconds.at(over) / microseconds.at(under));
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

// An AT-SPI listener of the bench's own (bench/atspi_listener.py), registered for every event as a screen
// reader is, which counts what it hears.
class Listener {
public:
  explicit Listener(const QString& program) {
    process_.start(program, {});
    listening_ = process_.waitForReadyRead(kWaitMs) && process_.readLine().trimmed() == "listening";
  }
  ~Listener() {
    process_.closeWriteChannel();
    process_.waitForFinished(kWaitMs);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool listening() const { return listening_; }

  /// The events heard so far, by type, once it has heard nothing more for a while: all that was sent.
  std::map<std::string, int> heardWhenQuiet() {
    std::map<std::string, int> before = heard();
    for (;;) {
      // The window takes its turn meanwhile, as it answers what the listener's library asks it.
      QTest::qWait(200);
      std::map<std::string, int> now = heard();
      if (now == before)
        return now;
      before = std::move(now);
    }
  }

private:
  static constexpr int kWaitMs = 10000;

  std::map<std::string, int> heard() {
    process_.write("count\n");
    std::map<std::string, int> counts;
    if (!process_.waitForReadyRead(kWaitMs))
      return counts;
    const QJsonObject answer = QJsonDocument::fromJson(process_.readLine()).object();
    for (auto it = answer.begin(); it != answer.end(); ++it)
      counts[it.key().toStdString()] = it.value().toInt();
    return counts;
  }

  QProcess process_;
  bool listening_ = false;
};

int total(const std::map<std::string, int>& counts) {
  int sum = 0;
  for (const auto& [type, count] : counts)
    sum += count;
  return sum;
}

// Prints the events heard per command, in all and by type.
void printHeard(Listener& listener, const std::string& name, const std::function<bool()>& command) {
  constexpr int kCommands = 32;
  // The first answer fills every text, which no later one does.
  command();
  const std::map<std::string, int> before = listener.heardWhenQuiet();
  for (int i = 0; i < kCommands; ++i)
    if (!command())
      std::printf("%s: a command failed\n", name.c_str());
  std::map<std::string, int> heard = listener.heardWhenQuiet();
  for (const auto& [type, count] : before)
    heard[type] -= count;
  std::printf("%s: %.1f (", name.c_str(), total(heard) / double(kCommands));
  const char* separator = "";
  for (const auto& [type, count] : heard)
    if (count)
      std::printf("%s%s %.1f", std::exchange(separator, ", "), type.c_str(), count / double(kCommands));
  std::printf(")\n");
}

// The events the listener hears per command, of the window and of its floor.
void printHeard(Listener& listener) {
  for (const Cycle& cycle : kCycles) {
    ShownWindow window(moduleFor(cycle));
    auto* control = window.form.findChild<QAbstractButton*>(cycle.control);
    FloorWindow floor(changedTextsPerAnswer(cycle.inputs), cycle.switches);
    const std::string url = moduleUrl(moduleFor(cycle));
    printHeard(listener, std::string("heard_events_per_") + cycle.name, [&] { return window.command(control); });
    printHeard(listener, std::string("heard_events_per_") + cycle.name + "_floor", [&] { return floor.command(url); });
  }
}

// Whether the listener hears the window: Qt's bridge registers on the accessibility bus after start-up,
// and learns of the listener from it.
bool heardAtAll(Listener& listener) {
  ShownWindow window;
  auto* refresh = window.form.findChild<QAbstractButton*>(kRefresh.control);
  const int before = total(listener.heardWhenQuiet());
  for (int tries = 0; tries < 50; ++tries) {
    window.command(refresh);
    if (total(listener.heardWhenQuiet()) > before)
      return true;
  }
  return false;
}

} // namespace

// With --heard-by=LISTENER, the benchmarks run while that AT-SPI listener hears every event, and their
// ratios are named with "_heard"; the events it heard per command follow them.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  constexpr std::string_view kHeardBy = "--heard-by=";
  std::optional<Listener> listener;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kHeardBy)) {
      std::fprintf(stderr, "kalvoro_bench: unknown argument %s\n", argv[i]);
      return 2;
    }
    listener.emplace(QString::fromLocal8Bit(arg.substr(kHeardBy.size())));
  }
  if (listener && !(listener->listening() && heardAtAll(*listener))) {
    std::fprintf(stderr, "kalvoro_bench: the AT-SPI listener hears nothing of the window\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(listener ? "_heard" : "");
  if (listener)
    printHeard(*listener);
  return 0;
}
