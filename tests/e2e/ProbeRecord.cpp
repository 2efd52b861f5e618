/*
 * Turns the probe's JSON into plain structs and measures picture stalls from the times in them.
 * readProbe fills a default record and sets ok last, once the root has proved to be an object;
 * absent or mistyped fields become zero, false or empty and do not clear ok. longestGapMs works on
 * such a list of times alone and keeps no state.
 */
#include "ProbeRecord.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

std::vector<uint64_t> times(const QJsonValue& value) {
    std::vector<uint64_t> out;
    for (const QJsonValue& t : value.toArray()) out.push_back(uint64_t(t.toDouble()));
    return out;
}

}  // namespace

ProbeRecord readProbe(const std::string& path) {
    ProbeRecord r;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text.str()));
    // An unreadable file gives empty text and a cut-off one fails to parse; either way the
    // document is null and ok stays false.
    if (!doc.isObject()) return r;
    const QJsonObject root = doc.object();
    r.tMs = root.value("t_ms").toDouble();
    const QJsonObject turns = root.value("turns").toObject();
    r.turns = turns.value("count").toDouble();
    for (const QJsonValue& b : turns.value("buckets").toArray()) r.buckets.push_back(b.toDouble());
    const QJsonObject marks = root.value("marks").toObject();
    for (auto it = marks.begin(); it != marks.end(); ++it)
        r.marks[it.key().toStdString()] = times(it.value());
    for (const QJsonValue& area : root.value("video_areas").toArray())
        for (const QJsonValue& v : area.toObject().value("tiles").toArray()) {
            const QJsonObject t = v.toObject();
            ProbeTile c;
            c.user = uint32_t(t.value("user").toDouble());
            c.visible = t.value("visible").toBool();
            c.rect = {t.value("x").toInt(), t.value("y").toInt(), t.value("w").toInt(), t.value("h").toInt()};
            c.drawW = t.value("draw_w").toInt();
            c.drawH = t.value("draw_h").toInt();
            c.written = t.value("written").toDouble();
            c.decoded = t.value("decoded").toDouble();
            c.converted = t.value("converted").toDouble();
            c.shown = t.value("shown").toDouble();
            c.shownMs = times(t.value("shown_ms"));
            // A user with tiles in two areas keeps the one read last.
            r.tiles[c.user] = c;
        }
    r.ok = true;
    return r;
}

double longestGapMs(const std::vector<uint64_t>& shown, uint64_t spanMs, double nowMs) {
    if (shown.empty() || nowMs < double(shown.front() + spanMs)) return -1;
    const uint64_t end = shown.front() + spanMs;
    double longest = 0;
    uint64_t last = shown.front();
    // A wait that begins inside the span counts whole: times 1000, 1900, 2300 with a span of 1000
    // give 900 and 400, then the loop stops. Times must ascend, since the subtraction is unsigned.
    for (size_t i = 1; i < shown.size() && last < end; ++i) {
        longest = std::max(longest, double(shown[i] - last));
        last = shown[i];
    }
    // The pictures kept stop before the span ends: the wait since the last one is open.
    if (last < end) longest = std::max(longest, double(end - last));
    return longest;
}

}  // namespace e2e
