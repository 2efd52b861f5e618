/*
 * Plain string functions without shared state, for text and names that come from outside. Decoding
 * and escaping are separate steps, so that what a peer typed is shown as characters and not read
 * as markup.
 */
#include "ui/panels/chat/ChatText.h"

namespace chattext {

// One pass from left to right that never rescans its output: "&amp;lt;" becomes "&lt;" and not
// "<".
QString decodeEntities(const QString& text) {
    static const struct {
        const char* name;
        char16_t value;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"nbsp", 0xA0}};
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The longest decimal form, "&#1114111;", has its semicolon at offset 9 and still passes
        // the limit.
        const int semi = text.indexOf(';', i + 1);
        // Entities are short; a far semicolon belongs to other text.
        if (semi < 0 || semi - i > 9) {
            out += text[i];
            continue;
        }
        const QStringRef body = text.midRef(i + 1, semi - i - 1);
        bool done = false;
        for (const auto& named : kNamed) {
            if (body == QLatin1String(named.name)) {
                out += QChar(named.value);
                done = true;
                break;
            }
        }
        if (!done && body.size() > 1 && body[0] == '#') {
            bool ok = false;
            const uint code = body.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values beyond Unicode are no characters, so such an entity
            // stays as literal text.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
                done = true;
            }
        }
        if (done)
            i = semi;
        else
            out += text[i];
    }
    return out;
}

QString receivedToHtml(const QString& text) {
    // The order matters: escaping "<b>" first and decoding afterwards would give the markup back.
    return decodeEntities(text).toHtmlEscaped();
}

QString logFileName(const QString& roomName) {
    QString name;
    name.reserve(roomName.size());
    for (QChar c : roomName) {
        const ushort u = c.unicode();
        name += (u == '/' || u == '\\' || u < 0x20 || u == 0x7F) ? QChar('_') : c;
    }
    // An empty name leaves this true as well and so becomes "_".
    bool dotsOnly = true;
    for (QChar c : name) dotsOnly = dotsOnly && c == '.';
    if (dotsOnly) name = QStringLiteral("_");
    // The suffix leaves 251 bytes for the name: 84 characters of three bytes make 252, so one is
    // cut.
    const QString suffix = QStringLiteral(".txt");
    // Cut whole code points until the name and suffix fit 255 bytes.
    while (name.toUtf8().size() + suffix.size() > 255) {
        int cut = name.size() - 1;
        if (cut > 0 && name.at(cut).isLowSurrogate() && name.at(cut - 1).isHighSurrogate()) --cut;
        name.truncate(cut);
    }
    return name + suffix;
}

}  // namespace chattext
