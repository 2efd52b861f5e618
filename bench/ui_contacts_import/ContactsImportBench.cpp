// The Outlook contact import over one answer of 100,000 contacts (about 30 MB, as the
// contacts service sends it: CR LF line ends, the "0" behind the closing brace, one address in
// twenty met again on a later contact): the answer text prepared, parsed and deduplicated
// into import records, against QJsonDocument::fromJson of the same prepared bytes alone in
// the same iteration (goal: at most 2 times), both including the release of what they made.
// The peak memory each adds to what the process holds already is reported as well, from
// runs of their own (Linux: the resident high-water mark, reset before each).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/BenchSupport.h"
#include "ui/contacts/ThirdContactsReader.h"

namespace {

using kvbench::Clock;

constexpr int kContacts = 100000;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long statusKib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// The process's resident high-water mark since it started, in KiB.
long processPeakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sets the resident high-water mark back to the current resident size; false when the
// system does not allow it.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// What a section adds to the resident size at its peak, in MiB; -1 when unknown. Memory freed
// before is handed back first, so that what the section takes shows.
struct PeakProbe {
    PeakProbe() : ok((malloc_trim(0), resetPeak())), startKib(statusKib("VmRSS")) {}
    double addedMib() const { return ok ? double(statusKib("VmHWM") - startKib) / 1024.0 : -1; }
    bool ok;
    long startKib;
};

// One contact of the answer, with the fields the service sends in its order (about 300
// bytes).
void appendContact(std::ostringstream& out, int i) {
    const int again = i % 20 == 19 ? i - 7 : i;  // one address in twenty met before
    out << "{\r\n\"Id\":\"AAMkADAw" << i << "\",\"DisplayName\":\"Person " << i << " \\u00e9\",\"Surname\":\""
        << i << "\",\"EmailAddresses\":[{\"Name\":\"Person\",\"Address\":\"person" << i
        << "@example.org\"},{\"Name\":\"Work\",\"Address\":\"p" << again << "@work.example.com\"}],"
        << "\"MobilePhone1\":\"+1 555 01" << i % 10000 << "\",\"BusinessPhones\":[\"+1 555 02" << i % 10000
        << "\",\"+1 555 03\"],\"HomePhones\":[],\"CompanyName\":\"Company " << i % 300
        << "\",\"JobTitle\":\"Engineer\",\"Birthday\":null}";
}

std::string makeAnswer() {
    std::ostringstream out;
    out << "{\r\n\"@odata.context\":\"https://outlook.office.com/api/v2.0/$metadata#Me/"
           "Contacts\",\"value\":[";
    for (int i = 0; i < kContacts; ++i) {
        if (i) out << ",";
        appendContact(out, i);
    }
    out << "],\r\n\"@odata.deltaLink\":\"https://outlook.office.com/api/v2.0/me/contacts/"
           "?%24deltatoken=abc\"}0";
    return out.str();
}

// The import's side: records of one answer; false when they are not those expected.
bool importOnce(const QString& text) {
    thirdcontacts::Collector collector;
    collector.ownName = QStringLiteral("person5@example.org");
    thirdcontacts::OutlookPage page;
    const bool read =
        thirdcontacts::parseOutlookPage(thirdcontacts::prepareOutlookAnswer(text), collector, page);
    // Two addresses a contact, one in twenty of the second met before, and the own one.
    return read && page.elements == kContacts &&
           collector.contacts.size() == kContacts * 2 - kContacts / 20 - 1;
}

// The baseline: the document of the same bytes.
bool parseOnce(const QByteArray& prepared) {
    const QJsonDocument doc = QJsonDocument::fromJson(prepared);
    return doc.isObject();
}

void BM_OutlookAnswerToRecords(benchmark::State& state) {
    const std::string raw = makeAnswer();
    const QString text = QString::fromUtf8(raw.data(), int(raw.size()));
    // The baseline's bytes: the prepared answer as UTF-8, made once.
    const QByteArray prepared = thirdcontacts::prepareOutlookAnswer(text).toString().toUtf8();

    double importMs = 0, parserMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!importOnce(text)) state.SkipWithError("the answer did not give the expected records");
        const auto t1 = Clock::now();
        if (!parseOnce(prepared)) state.SkipWithError("the document parser refused the answer");
        const auto t2 = Clock::now();
        importMs += msBetween(t0, t1);
        parserMs += msBetween(t1, t2);
    }
    // The peaks apart from the timed runs, each from a heap that handed its free memory back.
    PeakProbe importProbe;
    importOnce(text);
    const double importPeak = importProbe.addedMib();
    PeakProbe parserProbe;
    parseOnce(prepared);
    const double parserPeak = parserProbe.addedMib();

    const double n = double(state.iterations());
    state.counters["answer_mb"] = double(raw.size()) / (1024.0 * 1024.0);
    state.counters["import_ms"] = importMs / n;
    state.counters["parser_ms"] = parserMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(importMs, parserMs);
    state.counters["import_peak_mb"] = importPeak;
    state.counters["parser_peak_mb"] = parserPeak;
    state.counters["peak_ratio"] = kvbench::ratioOrZero(importPeak, parserPeak);
    state.counters["process_peak_mb"] = double(processPeakKib()) / 1024.0;
}
BENCHMARK(BM_OutlookAnswerToRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
