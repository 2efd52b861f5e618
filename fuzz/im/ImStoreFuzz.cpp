// The contact store fed whatever a server might answer: contact pages, presence answers and
// pushes, relation answers. Whatever the bodies hold, every text the store keeps is
// well-formed UTF-8 (faulty bytes are decoded, never stored as they came), and nothing reads
// outside its buffers.
//
// Input: byte 0 chooses the handler (0 page, 1 presence push, 2 presence answer, 3 delete
// answer); the rest is the body, read as the message of that handler as far as it decodes.
// Each run starts from an empty table of a store signed in once for the whole process.
// Seeds: make_corpus.py (im_store_seeds.py).
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ImFuzzProcess.h"
#include "im/AccountImShell.h"
#include "im/ImBizService.h"
#include "im/ImShell.h"
#include "im/ImTblDevice.h"
#include "platform/Paths.h"

namespace {

constexpr uint32_t kAccount = 7;

QSqlDatabase contacts() {
    return QSqlDatabase::database(QStringLiteral("contacts_%1.db").arg(kAccount));
}

// Aborts when a stored text is not well-formed UTF-8, judged by Qt's own decoder.
void checkStoredTexts() {
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QSqlQuery q(contacts());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT CAST(EMAIL AS BLOB), CAST(FIRSTNAME AS BLOB), CAST(LASTNAME AS BLOB), "
                               "CAST(REMAKNAME AS BLOB) FROM CONTACTS")))
        abort();
    while (q.next()) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray bytes = q.value(i).toByteArray();
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            utf8->toUnicode(bytes.constData(), bytes.size(), &state);
            if (state.invalidChars != 0 || state.remainingChars != 0) abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    imfuzz::startQuietProcess(argc, argv);
    static imtest::AccountImShell shell(kAccount);
    Im::ImShell::install(&shell);
    // On tmpfs when there is one: the store writes every run.
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp")) +
                         "/kv_im_store_fuzz_XXXXXX";
    if (!mkdtemp(folder.data())) abort();
    static std::string removeAtExit;
    removeAtExit = folder;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
    platform::setExecutableDirOverride(folder);
    Im::User::UserLoginRsp ok;
    ImTblDevice::instance()->slot_userLogin(true, ok, false);
    if (!contacts().isOpen()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    QSqlQuery clear(contacts());
    if (!clear.exec(QStringLiteral("DELETE FROM CONTACTS"))) abort();
    ImTblDevice* store = ImTblDevice::instance();
    const uint8_t* body = data + 1;
    const int length = int(size - 1);
    switch (data[0] % 4) {
        case 0: {
            Im::User::FriendGetListRsp page;
            page.ParsePartialFromArray(body, length);
            store->slot_getFriendList(true, page);
            checkStoredTexts();
            // Read back through the readers' path as well.
            (void)store->getALLContantsDetailMsg();
            (void)store->getLinkmanCount(true);
            break;
        }
        case 1:
        case 2: {
            Im::User::UserStateInfos states;
            states.ParsePartialFromArray(body, length);
            if (data[0] % 4 == 1)
                store->slot_userSyncState(true, states);
            else
                store->slot_getUserState(true, states);
            break;
        }
        default: {
            Im::User::FriendModRelationRsp relation;
            relation.ParsePartialFromArray(body, length);
            store->slot_modifyFriendRelation(true, relation, Im::Base::FRIEND_STATE_TYPE_2);
            break;
        }
    }
    return 0;
}
