// Static helpers of every window: text conversion between the core's wide strings and Qt
// strings, dates, times and time zones in the current user-interface language, the e-mail
// pattern, the signed-in user's name, the chat font record, cutting texts to a UTF-8 byte
// limit, avatar colours, style sheets from the resources, size texts, the feedback and help
// pages, and revealing a file in the file manager. No instances; the only state is a few
// tables built on first use. Main thread only.
#pragma once

#include <QColor>
#include <QDate>
#include <QFont>
#include <QString>
#include <QUrl>
#include <string>

#include "core/records/PeerDataRecords.h"

class QApplication;
class QWidget;

class GuiCommon {
public:
    // "\b([A-Z0-9._%+-]+)@[A-Z0-9.-]+(\.[A-Z]{2,4})+\b", used case-insensitively; the first
    // capture is the local part.
    static const QString emailRegExp;

    // Through UTF-8, cut after the last whole character within 1023 bytes.
    static QString convert2QString(const std::wstring& text);
    // Through UTF-8, at most 1023 characters.
    static std::wstring convert2TString(const QString& text);

    // The whole text is one e-mail address.
    static bool checkEmail(const QString& text);
    // The local part of the first address in the text; empty when there is none.
    static QString getUserNameInEmail(const QString& text);
    // The signed-in account name in lower case; empty while nobody is signed in.
    static QString getCurUserName();
    // The text of the setting `name` in the configuration's "AppCustomParam" section;
    // `fallback` when it is missing or empty.
    static QString appCustomParam(const char* name, const QString& fallback);
    // The folder of the running program.
    static QString curAppDirPath();

    // "<country>(<offset name>)" of the system time zone, for invitation mails.
    static QString emailTimeZoneInfo();
    // The system time zone's standard offset name, "UTC" written "GMT".
    static QString getCurTimeZone();
    // The standard offset from UTC in minutes and the daylight-saving offset in seconds, now.
    static void getTimeZoneInfo(int& standardMinutes, int& daylightSeconds);

    // The name of day 1 (Monday) to 7 (Sunday); empty for any other day.
    static QString weekDayNameFunc_CN(int day);
    static QString weekDayNameFunc_EN(int day);
    // The local date of `seconds` since 1970 (low 32 bits, unsigned), as "星期一, 一月 04, 2016"
    // in Chinese and "Mon., Jan. 04, 2016" otherwise.
    static QString formatDateFunc(const long& seconds);
    // The text of formatDateFunc for a local date: week day, month name, day and year.
    static QString formatDateText(const QDate& date);
    // The local time of day of `seconds`: "12:30:00 PM" in English, "12:30:00" otherwise.
    static QString GMTToLocal(const long& seconds);

    static QFont ConvertLOGFONT2QFont(const tagLOGFONTW& font);
    // The Qt weight of a record's weight.
    static int weightFromInteger(int weight);
    static tagLOGFONTW ConvertQFont2LOGFONT(const QFont& font);
    // The record sent with every chat message: height 12, width 0, weight 400.
    static tagLOGFONTW defaultChatFont(const QFont& font);

    // `text` cut to about `limit` UTF-8 bytes: one-byte characters exactly, wider ones up to
    // three bytes over; unchanged when it is shorter.
    static QString limitString(const QString& text, int limit);
    // The same with room for "...", which a cut text ends with; `limit` above 3.
    static QString limitString1(const QString& text, int limit);

    // A colour word 0x00BBGGRR.
    static QColor convertDWordColor(unsigned int colour);
    // "background-color:<colour>;" with the avatar colour of `name`.
    static QString getHeaderIconColor(const QString& name);
    // The avatar colour of `name`: the same name always gets the same one.
    static QString getHeaderIconColor1(const QString& name);

    // The compiled-in style sheet ":/qss/qss/<name>"; false, `out` unchanged, when missing.
    static bool loadQssContent(const QString& name, QString* out);
    // loadQssContent, then the text becomes the style sheet; nothing changes on false.
    static bool loadQss(QApplication* application, const QString& name);
    static bool loadQss(QWidget* widget, const QString& name);
    // The application's whole style sheet: the widget kit's rules, then "QTKorvani.qss", which
    // may override them. False, `out` unchanged, when the latter is missing.
    static bool loadApplicationStyleSheet(QString* out);

    // "1.50 KB", "1023 BYTES" and so on.
    static QString formatSizeToStr(unsigned int bytes);

    // The service's feedback and help pages; the host is the "WebSiteHost" setting.
    static QUrl questionFeedbackUrl();
    static QUrl appHelpUrl();

    // Shows the file in the desktop's file manager.
    static void openSelected(const QString& path);

    // Opens a web page with the desktop's browser; where none can open it, a box says so and
    // names the address, so that the user can open it elsewhere. False in that case.
    static bool openWebPage(const QUrl& url);
};
