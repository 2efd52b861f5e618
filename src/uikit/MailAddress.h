// The e-mail field's address check and its reading of pasted text; pure functions of their
// text, safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kvuicommon {

// True when the whole of `candidate` is an address, case ignored: a local part of letters,
// digits and "._%+-", "@", a domain of letters, digits, "." and "-", and one final dot with two
// to four letters. Stricter than the application's general check about the final part.
bool isValidMailAddress(const QString& candidate);

// The addresses of pasted text in order: pieces parted by white space, "," or ";". Empty when
// a piece is no address, so that a paste goes in whole or not at all.
QStringList splitPastedAddresses(const QString& text);

}  // namespace kvuicommon
