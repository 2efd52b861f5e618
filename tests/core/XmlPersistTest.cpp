/*
 * Runs CXmlPersist against real files in temporary folders and checks both the values it returns
 * and the exact bytes it leaves. Init loads or creates config.xml, OpenKey or CreateKey selects a
 * section under "Root", reads and writes work on that section, and CloseKey saves if something
 * changed. A batch puts the save off until EndBatch; background writing hands it to another
 * thread, whose outcome Flush reports. Content outside "Root" has to survive all of this.
 */
#include "core/config/XmlPersist.h"
#include "ConfigTestFiles.h"
#include "platform/AtomicFile.h"
#include "platform/CredentialStore.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvtest::readFile;
using kvtest::writeFile;

// Tests compare whole files with this text, so the space before the closing mark and the final
// line break both matter.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Adds the trailing slash to the folder and widens it byte by byte, which is correct for ASCII
// paths only.
std::wstring dirOf(const kvtest::TempDir& tmp) {
    std::string d = tmp.path() + "/";
    return std::wstring(d.begin(), d.end());
}

// Counts whole-file replacements through the atomic writer's hook.
struct WriteCounter {
    // The hook holds a raw pointer to this object, so the destructor has to withdraw it before the
    // counter goes away.
    int writes = 0;
    WriteCounter() { platform::setAtomicWriteHook(&WriteCounter::count, this); }
    ~WriteCounter() { platform::setAtomicWriteHook(nullptr, nullptr); }
    static void count(const std::string&, void* self) { ++static_cast<WriteCounter*>(self)->writes; }
};

// Names come in directory order, so callers must not rely on their position. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> filesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(XmlPersist, ANewFileHoldsTheDeclarationAndAnEmptyRoot) {
    kvtest::TempDir tmp;
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    // Init has already written the file, before any section or value exists.
    EXPECT_EQ(readFile(tmp.file("config.xml")), std::string(kDeclaration) + "<Root />\n");
    kvtest::expectReadableByOthers(tmp.file("config.xml"));
}

// The product's "root" (with its comment) is printed back exactly as it came, and the new
// section follows in TinyXML's print form.
TEST(XmlPersist, WritingASectionLeavesRootByteForByte) {
    kvtest::TempDir tmp;
    const std::string fixture = kvtest::configFixture("config.xml");
    // Guards the test itself: without a comment in the fixture, the comparisons below would not
    // show that comments survive.
    ASSERT_NE(fixture.find("<!--"), std::string::npos);
    writeFile(tmp.file("config.xml"), fixture);
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    // Init adds the missing "Root" as a second top-level element; the lower-case "root" is a
    // different name and does not serve in its place.
    EXPECT_EQ(readFile(tmp.file("config.xml")), fixture + "<Root />\n");

    ASSERT_TRUE(store.CreateKey(L"Login"));
    // Covers both conversions at once: the non-ASCII letter becomes the two UTF-8 bytes C3 AB, and
    // the three markup characters become entities.
    ASSERT_TRUE(store.WriteStringValueW(L"LastUserName", L"zoë <&>"));
    ASSERT_TRUE(store.WriteIntValue(L"SavePwd", -1));
    ASSERT_TRUE(store.CloseKey());
    EXPECT_EQ(readFile(tmp.file("config.xml")),
              fixture +
                  "<Root>\n"
                  "    <Login>\n"
                  "        <LastUserName>zo\xC3\xAB &lt;&amp;&gt;</LastUserName>\n"
                  "        <SavePwd>-1</SavePwd>\n"
                  "    </Login>\n"
                  "</Root>\n");
    kvtest::expectElementsReadableByOthers(tmp.file("config.xml"));
}

TEST(XmlPersist, OnlyAChangeWritesTheFile) {
    kvtest::TempDir tmp;
    writeFile(tmp.file("config.xml"),
              std::string(kDeclaration) +
                  "<Root>\n    <UI>\n        <StartPage>2</StartPage>\n    </UI>\n</Root>\n");
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    // Created after Init so that a write made while loading would not be counted.
    WriteCounter counter;
    int page = 0;
    ASSERT_TRUE(store.OpenKey(L"UI"));
    EXPECT_TRUE(store.ReadIntValue(L"StartPage", page));
    EXPECT_EQ(page, 2);
    store.CloseKey();
    ASSERT_TRUE(store.CreateKey(L"UI"));  // exists: nothing changes
    store.CloseKey();
    EXPECT_FALSE(store.OpenKey(L"Missing"));
    // CloseKey is also called after the failed OpenKey, and that must not cause a write either.
    store.CloseKey();
    EXPECT_EQ(counter.writes, 0);

    ASSERT_TRUE(store.CreateKey(L"UI"));
    ASSERT_TRUE(store.WriteIntValue(L"StartPage", 2));  // the same value still counts
    store.CloseKey();
    EXPECT_EQ(counter.writes, 1);

    // A batch turns any number of changed sections into one write.
    store.BeginBatch();
    for (const wchar_t* section : {L"A", L"B", L"C"}) {
        ASSERT_TRUE(store.CreateKey(section));
        store.WriteIntValue(L"X", 1);
        store.CloseKey();
    }
    // The three CloseKey calls inside the batch have not touched the file; EndBatch does the
    // single write and returns its outcome.
    EXPECT_EQ(counter.writes, 1);
    EXPECT_TRUE(store.EndBatch());
    EXPECT_EQ(counter.writes, 2);
}

TEST(XmlPersist, ValueEdgeCases) {
    kvtest::TempDir tmp;
    // The two lengths sit on either side of the read limit: 255 characters are returned, 256 are
    // refused.
    const std::string chars255(255, 'a'), chars256(256, 'b');
    writeFile(tmp.file("config.xml"), std::string(kDeclaration) +
                                          "<Root>\n    <S>\n"
                                          "        <Empty />\n"
                                          "        <Twice>first</Twice>\n"
                                          "        <Twice>second</Twice>\n"
                                          "        <Long255>" +
                                          chars255 +
                                          "</Long255>\n"
                                          "        <Long256>" +
                                          chars256 +
                                          "</Long256>\n"
                                          "        <Lead>12abc</Lead>\n"
                                          "        <NoDigits>abc</NoDigits>\n"
                                          "        <Wide>\xE4\xBC\x9A\xE8\xAE\xAE</Wide>\n"
                                          "        <BadUtf8>\xC3(</BadUtf8>\n"
                                          "    </S>\n</Root>\n");
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    ASSERT_TRUE(store.OpenKey(L"S"));

    std::string narrow = "kept";
    std::wstring wide = L"kept";
    // A failed read leaves the caller's variable as it was, so a default set beforehand survives a
    // missing or empty element.
    EXPECT_FALSE(store.ReadStringValueA(L"Empty", narrow));
    EXPECT_FALSE(store.ReadStringValueW(L"Missing", wide));
    EXPECT_EQ(narrow, "kept");
    EXPECT_EQ(wide, L"kept");
    EXPECT_TRUE(store.ReadStringValueA(L"Twice", narrow));
    EXPECT_EQ(narrow, "first");
    EXPECT_TRUE(store.ReadStringValueW(L"Long255", wide));
    EXPECT_EQ(wide.size(), 255u);
    // Too long a text is refused instead of being cut to fit, and the size is still that of the
    // earlier read.
    EXPECT_FALSE(store.ReadStringValueW(L"Long256", wide));
    EXPECT_EQ(wide.size(), 255u);
    EXPECT_TRUE(store.ReadStringValueW(L"Wide", wide));
    EXPECT_EQ(wide, L"\u4F1A\u8BAE");
    // The byte C3 announces a two-byte character, but "(" cannot continue it, so the conversion
    // fails.
    EXPECT_FALSE(store.ReadStringValueW(L"BadUtf8", wide));

    // A full buffer gets no terminator; a shorter text is terminated.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // The size goes in as the capacity and comes back as the length copied. Of "first", three
    // characters fit, and the fourth byte keeps its 'x', so a caller with a full buffer must go by
    // the size and not look for a terminator.
    unsigned size = 3;
    EXPECT_TRUE(store.ReadStringValueA(L"Twice", buffer, size));
    EXPECT_EQ(std::string(buffer, 4), "firx");
    EXPECT_EQ(size, 3u);

    int n = -5;
    // Numbers are read from the leading digits, so "12abc" gives 12 and "abc" gives 0. Success
    // therefore means that a text was present, not that it was a number; an empty element fails
    // and leaves n alone.
    EXPECT_TRUE(store.ReadIntValue(L"Lead", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(store.ReadIntValue(L"NoDigits", n));
    EXPECT_EQ(n, 0);
    n = -5;
    EXPECT_FALSE(store.ReadIntValue(L"Empty", n));
    EXPECT_EQ(n, -5);

    // Writes go to the first of two equal names; an empty text reads back as missing.
    ASSERT_TRUE(store.WriteStringValueA(L"Twice", "changed"));
    ASSERT_TRUE(store.WriteStringValueA(L"Lead", ""));
    EXPECT_FALSE(store.ReadStringValueA(L"Lead", narrow));
    store.CloseKey();
    const std::string file = readFile(tmp.file("config.xml"));
    // The search text spans both elements, which proves that the second one kept its value and its
    // place.
    EXPECT_NE(file.find("<Twice>changed</Twice>\n        <Twice>second</Twice>"), std::string::npos);
    EXPECT_NE(file.find("<Lead />"), std::string::npos);

    unsigned char bytes[4] = {};
    unsigned count = 4;
    EXPECT_FALSE(store.ReadBinaryValue(L"Twice", bytes, count));
}

// Whatever the user typed, the file stays XML that other programs read.
TEST(XmlPersist, TextsAreWrittenAsWellFormedXml) {
    kvtest::TempDir tmp;
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    ASSERT_TRUE(store.CreateKey(L"S"));
    EXPECT_TRUE(store.WriteStringValueA(L"Quotes", "a\"b'c<d>&e"));
    // If the ampersand were written bare, the reference would be decoded on loading and the text
    // would come back as "A stays text".
    EXPECT_TRUE(store.WriteStringValueA(L"Entity", "&#x41; stays text"));
    // TinyXML condenses white space by default when it parses, so leading, doubled and purely
    // blank texts come back whole only if the store takes care of them.
    EXPECT_TRUE(store.WriteStringValueA(L"Spaces", "  two  spaces  "));
    EXPECT_TRUE(store.WriteStringValueA(L"Blank", "\n\t"));
    // XML 1.0 does not allow the character U+0007, so it is dropped and the rest is kept; a tab is
    // allowed and stays.
    EXPECT_TRUE(store.WriteStringValueW(L"Control", L"bell\x07here\ttab"));
    EXPECT_TRUE(store.WriteStringValueW(L"Astral", L"\U0001F600"));
    // Refused writes report false at once: one text is not valid UTF-8, the other is one character
    // over the limit of 1023.
    EXPECT_FALSE(store.WriteStringValueA(L"Invalid", "\xC3\x28"));
    EXPECT_FALSE(store.WriteStringValueW(L"TooLong", std::wstring(1024, L'x').c_str()));
    EXPECT_TRUE(store.WriteStringValueW(L"Longest", std::wstring(1023, L'y').c_str()));
    ASSERT_TRUE(store.CloseKey());
    kvtest::expectReadableByOthers(tmp.file("config.xml"));

    // A second store has to load the file, so the checks cover the full way through the disk and
    // not just the first store's memory.
    CXmlPersist again;
    ASSERT_TRUE(again.Init(dirOf(tmp).c_str()));
    ASSERT_TRUE(again.OpenKey(L"S"));
    std::string text;
    std::wstring wide;
    EXPECT_TRUE(again.ReadStringValueA(L"Quotes", text));
    EXPECT_EQ(text, "a\"b'c<d>&e");
    EXPECT_TRUE(again.ReadStringValueA(L"Entity", text));
    EXPECT_EQ(text, "&#x41; stays text");
    EXPECT_TRUE(again.ReadStringValueA(L"Spaces", text));
    EXPECT_EQ(text, "  two  spaces  ");
    EXPECT_TRUE(again.ReadStringValueA(L"Blank", text));
    EXPECT_EQ(text, "\n\t");
    EXPECT_TRUE(again.ReadStringValueW(L"Control", wide));
    EXPECT_EQ(wide, L"bellhere\ttab");
    EXPECT_TRUE(again.ReadStringValueW(L"Astral", wide));
    EXPECT_EQ(wide, L"\U0001F600");
    // Neither refused text left anything that can be read back.
    EXPECT_FALSE(again.ReadStringValueA(L"Invalid", text));
    EXPECT_FALSE(again.ReadStringValueA(L"TooLong", text));
}

// The user's file is never lost: an unreadable one is renamed, each time to a new name.
TEST(XmlPersist, AnUnreadableFileIsKeptAside) {
    kvtest::TempDir tmp;
    // GroupName is never closed, so the document does not parse. The round number appended below
    // makes the two broken files differ, which lets the test recognise each one later.
    const std::string broken = "<?xml version=\"1.0\"?>\n<root><GroupName>mine</root>\n";
    for (int round = 0; round < 2; ++round) {
        writeFile(tmp.file("config.xml"), broken + std::to_string(round));
        CXmlPersist store;
        ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
        EXPECT_EQ(readFile(tmp.file("config.xml")), std::string(kDeclaration) + "<Root />\n");
        const auto aside = filesStartingWith(tmp.path(), "config.xml.unreadable-");
        // The folder is shared by both rounds, so the second must find two files: the earlier copy
        // has not been overwritten.
        ASSERT_EQ(aside.size(), size_t(round + 1));
        bool found = false;
        for (const auto& name : aside)
            found = found || readFile(tmp.file(name)) == broken + std::to_string(round);
        EXPECT_TRUE(found) << "round " << round;
    }
    // An empty file holds nothing to keep.
    writeFile(tmp.file("config.xml"), "");
    CXmlPersist store;
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    // The count is still the two files from the rounds above; the empty file added none.
    EXPECT_EQ(filesStartingWith(tmp.path(), "config.xml.unreadable-").size(), 2u);
}

// TinyXML reads entities in a declaration's values but prints them back as they are: a
// damaged declaration must not make the store write a file that no longer loads.
TEST(XmlPersist, ADamagedDeclarationIsNotWrittenBack) {
    // Once decoded, the encoding value reads "?><x with its quote first. Printed back raw, it
    // would close the declaration early and leave stray markup behind it.
    kvtest::TempDir tmp;
    writeFile(tmp.file("config.xml"),
              "<?xml version=\"1.0\" encoding=\"&quot;?&gt;&lt;x\" ?>\n"
              "<root><GroupName>mine</GroupName></root>\n<Root />\n");
    {
        CXmlPersist store;
        ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
        ASSERT_TRUE(store.CreateKey(L"S"));
        ASSERT_TRUE(store.WriteIntValue(L"N", 5));
        ASSERT_TRUE(store.CloseKey());
    }
    // The standard declaration takes the place of the damaged one. "root" keeps its content but is
    // laid out afresh, since it came on a single line.
    EXPECT_EQ(readFile(tmp.file("config.xml")), std::string(kDeclaration) +
                                                    "<root>\n    <GroupName>mine</GroupName>\n</root>\n"
                                                    "<Root>\n    <S>\n        <N>5</N>\n    </S>\n</Root>\n");
    CXmlPersist again;
    ASSERT_TRUE(again.Init(dirOf(tmp).c_str()));
    int n = 0;
    EXPECT_TRUE(again.OpenKey(L"S") && again.ReadIntValue(L"N", n));
    EXPECT_EQ(n, 5);
    // The damaged file was still parsed, so it was repaired in place and not set aside.
    EXPECT_TRUE(filesStartingWith(tmp.path(), "config.xml.unreadable-").empty());
}

TEST(XmlPersist, AFailedWriteIsReported) {
    CXmlPersist store;
    ASSERT_TRUE(store.Init(L"/nonexistent-korvani-folder/"));  // "Root" lives in memory
    ASSERT_TRUE(store.CreateKey(L"S"));
    ASSERT_TRUE(store.WriteIntValue(L"X", 1));
    // WriteIntValue changes the document in memory and succeeds; the missing folder shows only
    // here, where the file is written. Callers that ignore this result would not notice the loss.
    EXPECT_FALSE(store.CloseKey());
}

// Writes on the saver thread produce the same file as writes on the caller's, and a failed
// replacement shows in Flush.
TEST(XmlPersist, BackgroundWritesLeaveTheSameFile) {
    kvtest::TempDir direct, background;
    std::string files[2];
    int i = 0;
    for (const kvtest::TempDir* tmp : {&direct, &background}) {
        CXmlPersist store;
        ASSERT_TRUE(store.Init(dirOf(*tmp).c_str()));
        // The loop walks over addresses, so this comparison turns background writing on for the
        // second folder only.
        store.SetWriteInBackground(tmp == &background);
        // Three saves follow one another closely, and the last has to win: the file must end with
        // 2.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(store.CreateKey(L"UI"));
            ASSERT_TRUE(store.WriteIntValue(L"StartPage", round));
            ASSERT_TRUE(store.CloseKey());
        }
        // The file may be read only after Flush, because a save handed to the other thread could
        // still be under way. Without background writing Flush succeeds as well.
        EXPECT_TRUE(store.Flush());
        files[i++] = readFile(tmp->file("config.xml"));
    }
    EXPECT_EQ(files[1], files[0]);
    EXPECT_NE(files[1].find("<StartPage>2</StartPage>"), std::string::npos);

    CXmlPersist lost;
    ASSERT_TRUE(lost.Init(L"/nonexistent-korvani-folder/"));
    lost.SetWriteInBackground(true);
    ASSERT_TRUE(lost.CreateKey(L"S"));
    ASSERT_TRUE(lost.WriteIntValue(L"X", 1));
    EXPECT_TRUE(lost.CloseKey());  // handed to the saver
    // With background writing, CloseKey's true means no more than that the save was accepted; a
    // caller who needs to know that it reached the disk has to ask Flush.
    EXPECT_FALSE(lost.Flush());
}

TEST(XmlPersist, PasswordsLeaveOnlyAnEmptyElement) {
    kvtest::TempDir tmp;
    writeFile(tmp.file("config.xml"), std::string(kDeclaration) +
                                          "<Root>\n    <Login>\n        <UserPwd>legacy-secret</UserPwd>\n"
                                          "    </Login>\n</Root>\n");
    // Declared before the store that is given its address, so it is destroyed after it.
    platform::SyntheticCredentialStore secrets;
    CXmlPersist store(&secrets);
    ASSERT_TRUE(store.Init(dirOf(tmp).c_str()));
    ASSERT_TRUE(store.OpenKey(L"Login"));
    std::string pwd;
    EXPECT_TRUE(store.ReadPassword(L"UserPwd", pwd));  // the older file's text, read once
    EXPECT_EQ(pwd, "legacy-secret");
    // The new password goes to the credential store, and the element in the file is emptied, which
    // also removes the old plain text.
    EXPECT_TRUE(store.WritePassword(L"UserPwd", "new-secret"));
    EXPECT_TRUE(store.ReadPassword(L"UserPwd", pwd));
    EXPECT_EQ(pwd, "new-secret");
    store.CloseKey();
    EXPECT_EQ(
        readFile(tmp.file("config.xml")),
        std::string(kDeclaration) + "<Root>\n    <Login>\n        <UserPwd />\n    </Login>\n</Root>\n");
    std::string kept;
    // The open section and the value name together form the key in the credential store.
    EXPECT_TRUE(secrets.get("Login", "UserPwd", kept));
    EXPECT_EQ(kept, "new-secret");

    // Without a store nothing is kept anywhere.
    CXmlPersist bare;
    ASSERT_TRUE(bare.Init(dirOf(tmp).c_str()));
    ASSERT_TRUE(bare.CreateKey(L"Login"));
    // With no credential store the write fails; it does not fall back to putting the password in
    // the file.
    EXPECT_FALSE(bare.WritePassword(L"UserPwd", "unkept"));
    // The element in the file is empty by now, so there is no older text to return either.
    EXPECT_FALSE(bare.ReadPassword(L"UserPwd", pwd));
    bare.CloseKey();
    EXPECT_EQ(readFile(tmp.file("config.xml")).find("unkept"), std::string::npos);
}

}  // namespace
