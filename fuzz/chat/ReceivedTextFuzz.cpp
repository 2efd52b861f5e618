// A peer's chat text, any UTF-16 (lone surrogates too), through what the transcript does with
// it: entity decoding, escaping, and the emoticon translation. The escaped form must undo to
// the decoded text and hold no markup; after translation the only markup left is the table's
// own image elements.
#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/database/KorvaniDb.h"
#include "app/database/TblEmotion.h"
#include "platform/Paths.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/panels/chat/KVEmotionGrid.h"

namespace {

// The folder of the database copy, removed when the process ends.
std::string scratchRoot;

struct Rig {
    Rig() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_chat_received";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-chat-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        scratchRoot = pattern;
        // The rig lives as long as the process; its folder goes when the process ends.
        std::atexit([] {
            CKorvaniDb::instance()->close();
            if (std::system(("rm -rf '" + scratchRoot + "'").c_str()) != 0) return;
        });
        const std::string folder = scratchRoot + "/database";
        if (std::system(
                ("mkdir -p '" + folder + "' && cp '" KV_BUILT_DATABASE "' '" + folder + "/korvani.db'")
                    .c_str()) != 0)
            std::abort();
        platform::setExecutableDirOverride(scratchRoot);
        if (!CKorvaniDb::instance()->open()) std::abort();
        grid = new KVEmotionGrid;
        if (!grid->load()) std::abort();
        QVector<CDtaEmotion> rows;
        if (!CTblEmotion::instance()->getEmotionsBy("default", &rows, false) || rows.isEmpty()) std::abort();
        for (const CDtaEmotion& row : rows)
            images << QStringLiteral("<img src=\"") + row.qrc_path + QStringLiteral("\" />");
    }
    QApplication* app = nullptr;
    KVEmotionGrid* grid = nullptr;
    QStringList images;
};

Rig& rig() {
    static Rig* r = new Rig;
    return *r;
}

// True when `html` is escaped text: no tag or quote, every "&" starts one of the escapes.
bool isEscapedText(const QString& html) {
    for (int i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == '<' || c == '>' || c == '"') return false;
        if (c == '&') {
            const QStringRef rest = html.midRef(i);
            if (!rest.startsWith(QLatin1String("&amp;")) && !rest.startsWith(QLatin1String("&lt;")) &&
                !rest.startsWith(QLatin1String("&gt;")) && !rest.startsWith(QLatin1String("&quot;")))
                return false;
        }
    }
    return true;
}

QString unescape(QString html) {
    return html.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

}  // namespace

// Fontconfig keeps a cache of the font set from the first widget on for the whole process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// The application, the database copy and the grid are made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& r = rig();
    QVector<ushort> units(int(size / 2));
    for (int i = 0; i < units.size(); ++i) units[i] = ushort(data[2 * i] | data[2 * i + 1] << 8);
    const QString text = QString::fromUtf16(units.constData(), units.size());

    const QString decoded = chattext::decodeEntities(text);
    const QString html = chattext::receivedToHtml(text);
    if (!isEscapedText(html)) std::abort();
    if (unescape(html) != decoded) std::abort();

    // Translation adds the table's images and nothing else of markup.
    QString rest = r.grid->translateMessage(html);
    for (const QString& image : r.images) rest.remove(image);
    for (const QChar c : rest)
        if (c == '<' || c == '>' || c == '"') std::abort();

    // The raw text too: the translator reads every key within the text, however cut.
    (void)r.grid->translateMessage(text);
    return 0;
}
