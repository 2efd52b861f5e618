// A development probe of the running program, off unless the environment setting
// KORVANI_PROBE names a file: how long each turn of the main loop took, and the figures other
// parts of the program add as named sections (the video area's frame counts), written to that
// file as one JSON object every second. Benchmarks read it; users never see it.
//
// Threads: instance() from any thread; recordTurn, mark and write on the main thread;
// addSection and removeSection from any thread (sections are called by write, on the main
// thread, and never after removeSection returned).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class AtomicFileSaver;

class Probe {
public:
    // The environment setting that turns the probe on and names its file.
    static constexpr const char* kEnvironment = "KORVANI_PROBE";

    // The probe, or null when it is off (the setting absent or empty). Read once.
    static Probe* instance();

    // A section's text is a JSON value (an object or an array), made when the file is written.
    using Section = std::function<std::string()>;
    // Returns a handle for removeSection; sections of one name are written as one array.
    int addSection(const std::string& name, Section section);
    void removeSection(int handle);

    // Keeps the time (monotonic ms) of an event the program passed, such as a window shown;
    // written as "marks": {name: [times]}, the first kMarksKept of each name.
    void mark(const std::string& name);
    static constexpr size_t kMarksKept = 32;

    // One turn of the main loop that took `ns` nanoseconds.
    void recordTurn(uint64_t ns);
    // Writes the file now (on a thread of its own; the main thread does not wait for the disk).
    void write();

    // The turn histogram's buckets: bucket i counts turns of [lower(i), lower(i + 1)) ns; each
    // is kBucketGrowth times the one before, from 1 microsecond, so p99 is read within 5 %.
    static constexpr int kBuckets = 400;
    static constexpr double kBucketGrowth = 1.05;
    static uint64_t lowerNs(int bucket);
    static int bucketOf(uint64_t ns);

    // The object written, without writing it (tests).
    std::string text() const;

    explicit Probe(std::string path);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    std::string path_;
    std::unique_ptr<AtomicFileSaver> saver_;
    std::vector<uint64_t> buckets_;
    uint64_t turns_ = 0;
    uint64_t busyNs_ = 0;
    uint64_t maxNs_ = 0;
    mutable std::mutex sectionsMutex_;
    int nextHandle_ = 1;
    std::map<int, std::pair<std::string, Section>> sections_;
    std::map<std::string, std::vector<uint64_t>> marks_;
};

}  // namespace platform
