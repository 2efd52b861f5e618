// Any bytes as an answer of the Outlook contacts service: prepared and read twice into one
// collector, as two pages of one import. The records keep the rules of every import, the
// second page adds no address the first gave, a failed read names its error and takes
// nothing, a log-out stops a page with elements, and a next link only counts as the
// service's own when it names no user information.
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ImportChecks.h"
#include "ui/contacts/ThirdContactsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace thirdcontacts;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const PreparedAnswer answer = prepareOutlookAnswer(text);

    Collector c;
    c.ownName = importfuzz::ownName();
    OutlookPage page;
    QString error;
    const bool read = parseOutlookPage(answer, c, page, &error);
    if (!read && (error.isEmpty() || !c.contacts.isEmpty())) std::abort();
    importfuzz::checkRecords(c);
    if (page.elements == 0 && !c.contacts.isEmpty()) std::abort();

    const int first = c.contacts.size();
    OutlookPage again;
    if (parseOutlookPage(answer, c, again) != read || c.contacts.size() != first) std::abort();
    if (again.elements != page.elements || again.nextLink != page.nextLink) std::abort();

    bool loggedOut = true;
    Collector stopped;
    stopped.loggedOut = &loggedOut;
    OutlookPage none;
    if (parseOutlookPage(answer, stopped, none) && none.elements > 0) std::abort();
    if (!stopped.contacts.isEmpty()) std::abort();

    const QString base = QStringLiteral("https://outlook.example.com/api/v2.0/me/contacts");
    if (!page.nextLink.isEmpty() && sameOrigin(page.nextLink, base) &&
        !QUrl(page.nextLink, QUrl::StrictMode).userInfo().isEmpty())
        std::abort();
    if (sameOrigin(text, base) && !QUrl(text, QUrl::StrictMode).userInfo().isEmpty()) std::abort();
    return 0;
}
