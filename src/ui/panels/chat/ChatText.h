// The text rules of the chat that hold whatever a peer sends: received texts become plain
// text again, and a room name becomes one file name of the chat log.
#pragma once

#include <QString>

namespace chattext {

// Decodes the character entities this program's senders produce ("&lt;", "&gt;", "&amp;",
// "&quot;", "&nbsp;", "&#N;"); anything else stays as it is.
QString decodeEntities(const QString& text);
// A received text ready for the emoticon translator: decoded, then HTML-escaped.
QString receivedToHtml(const QString& text);
// The room name as one path component with ".txt": "/", "\", NUL and control characters
// become "_", an empty name or one of dots only becomes "_", cut to 255 UTF-8 bytes at a
// character boundary.
QString logFileName(const QString& roomName);
// The size limit of one sent text.
constexpr int kMaxSendBytes = 5000;

}  // namespace chattext
