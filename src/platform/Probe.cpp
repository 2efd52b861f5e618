/*
 * Gathers main-loop turn times in a histogram, times of named marks and callbacks registered as
 * sections, and renders them as one JSON object. Recording only updates memory; text() does the
 * formatting and write() hands its result to the saver. The mutex covers the sections alone, so
 * turns and marks must be recorded on the thread that calls text().
 */
#include "platform/Probe.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace platform {

Probe* Probe::instance() {
    // The static's initializer runs once even when threads race here. The probe is never deleted,
    // so the pointer stays valid until the process ends.
    static Probe* const probe = []() -> Probe* {
        const char* path = std::getenv(kEnvironment);
        return path && *path ? new Probe(path) : nullptr;
    }();
    return probe;
}

Probe::Probe(std::string path)
    : path_(std::move(path)), saver_(std::make_unique<AtomicFileSaver>()), buckets_(kBuckets, 0) {}

// Defined here because deleting the saver needs its complete type, which the header only declares.
Probe::~Probe() = default;

uint64_t Probe::lowerNs(int bucket) {
    // Bounds are cut to whole nanoseconds: buckets 0, 1 and 2 start at 1000, 1050 and 1102.
    return uint64_t(1000.0 * std::pow(kBucketGrowth, bucket));
}

// Turns under 1000 ns count in bucket 0, and those past the last bound in the last bucket. For
// 1100 ns the logarithms give about 1.95, so bucket 1, which covers 1050 to 1101.
int Probe::bucketOf(uint64_t ns) {
    if (ns < 1000) return 0;
    const int b = int(std::log(double(ns) / 1000.0) / std::log(kBucketGrowth));
    // Rounding in the logarithm may put a turn one bucket off its bounds.
    int bucket = b < 0 ? 0 : b >= kBuckets ? kBuckets - 1 : b;
    while (bucket > 0 && ns < lowerNs(bucket)) --bucket;
    while (bucket + 1 < kBuckets && ns >= lowerNs(bucket + 1)) ++bucket;
    return bucket;
}

int Probe::addSection(const std::string& name, Section section) {
    std::lock_guard<std::mutex> lock(sectionsMutex_);
    const int handle = nextHandle_++;
    // Handles only count up, so the map lists sections of one name in the order they were added.
    sections_[handle] = {name, std::move(section)};
    return handle;
}

void Probe::removeSection(int handle) {
    std::lock_guard<std::mutex> lock(sectionsMutex_);
    sections_.erase(handle);
}

void Probe::mark(const std::string& name) {
    std::vector<uint64_t>& times = marks_[name];
    if (times.size() < kMarksKept) times.push_back(clock().monotonicMs());
}

void Probe::recordTurn(uint64_t ns) {
    ++buckets_[size_t(bucketOf(ns))];
    ++turns_;
    busyNs_ += ns;
    if (ns > maxNs_) maxNs_ = ns;
}

std::string Probe::text() const {
    std::ostringstream out;
    out << "{\"t_ms\":" << clock().monotonicMs() << ",\"turns\":{\"count\":" << turns_
        << ",\"busy_ns\":" << busyNs_ << ",\"max_ns\":" << maxNs_
        << ",\"first_bucket_ns\":1000,\"bucket_growth\":" << kBucketGrowth << ",\"buckets\":[";
    // Trailing empty buckets are left out.
    int last = kBuckets - 1;
    while (last >= 0 && buckets_[size_t(last)] == 0) --last;
    for (int i = 0; i <= last; ++i) out << (i ? "," : "") << buckets_[size_t(i)];
    out << "]}";
    if (!marks_.empty()) {
        out << ",\"marks\":{";
        bool firstMark = true;
        for (const auto& [name, times] : marks_) {
            out << (firstMark ? "" : ",") << "\"" << name << "\":[";
            for (size_t i = 0; i < times.size(); ++i) out << (i ? "," : "") << times[i];
            out << "]";
            firstMark = false;
        }
        out << "}";
    }
    std::map<std::string, std::vector<std::string>> named;
    {
        std::lock_guard<std::mutex> lock(sectionsMutex_);
        // Sections run under the lock, so removeSection() cannot return while one is running. A
        // section that calls addSection() or removeSection() itself would deadlock.
        for (const auto& [handle, entry] : sections_) named[entry.first].push_back(entry.second());
    }
    for (const auto& [name, values] : named) {
        out << ",\"" << name << "\":[";
        for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
        out << "]";
    }
    out << "}\n";
    return out.str();
}

void Probe::write() {
    saver_->Save(path_, text());
}

}  // namespace platform
