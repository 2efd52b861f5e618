// The signed-in user's contact list, kept in a SQLite file of that user's own
// ("database/contacts_<account id>.db" beside the program) and kept in step with the contact
// server page by page; also where the client reacts to the contact sign-in's answer and to
// the server's notice that the account signed in elsewhere, and where the contact list of the
// old version is handed to the server once per user. Every statement is prepared and every
// value bound; a failing statement is logged and reported by false, an empty list or 0.
// Main thread only: created on first use there and never destroyed.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

#include "Im.Base.pb.h"
#include "Im.User.pb.h"
#include "im/ImTypes.h"

class QSqlQuery;

class ImTblDevice : public QObject {
    Q_OBJECT
public:
    static ImTblDevice* instance();
    ~ImTblDevice() override;

    // Every listed contact (relation state 1 or 3), in the table's own order; empty when no
    // database is open or the query fails.
    QList<Im::ImContactDetailMsg> getALLContantsDetailMsg();
    // The number of listed contacts; with `registeredOnly` only those that are registered
    // users. 0 when no database is open or the query fails.
    int getLinkmanCount(bool registeredOnly);
    // Starts an incremental synchronisation from the largest stored timestamp; false when
    // that cannot be read.
    bool flushFriendList();
    // Asks the server to delete the contact; true when the request went out. The row goes
    // when the answer arrives.
    bool deleterLinkmanUserId(long userId);
    // Stores a remark name (the server is not told) and emits modifyRemarkNameByUserId, also
    // when no row has that id; false when the statement fails.
    bool modifyRemarkNameInDBByUserId(QString remarkName, long userId);
    // A page that fails again right after its repeat (its answer, or storing it) is asked for
    // after `firstMs`, then after twice as long each time up to `maxMs`, so an answer that never
    // parses or a store that stays locked does not keep the server busy at socket speed. 1 s
    // and 60 s unless set.
    void setPageRetryDelays(int firstMs, int maxMs);

signals:
    void loginImSucess(bool success);
    void updateContantEnd();
    void userStateChange(QMap<long, Im::ImUserStateType> userstate);
    void deleteLinkmanFailed();
    void modifyRemarkNameByUserId(QString RemarkName, long userId);

public slots:
    void slot_userLogin(bool sucess, Im::User::UserLoginRsp rsp, bool reconnect);
    void slot_getFriendList(bool sucess, Im::User::FriendGetListRsp& rsp);
    void slot_getUserState(bool sucess, Im::User::UserStateInfos& rsp);
    void slot_userSyncState(bool sucess, Im::User::UserStateInfos& rsp);
    void slot_modifyFriendRelation(bool sucess, Im::User::FriendModRelationRsp& rsp,
                                   Im::Base::FriendStateType type);
    void slot_userKicked(bool sucess, Im::User::UserKickReq& rsp);

private:
    ImTblDevice();

    // Opens the signed-in user's file (creating it, its table and migrating the old list on
    // the first sign-in) and starts the synchronisation.
    void openContactStore();
    bool createDB(QString path, QString connectionName);
    // MAX(TIMESTAMP) over every row, 0 for an empty table; nothing when it cannot be read.
    std::optional<int64_t> getMaxTimeStamp();
    bool createContanctsTable();
    bool existUserID(long userId);
    bool updateLinkman(const Im::User::FriendInfo& info);
    bool inertNewLinkman(const Im::User::FriendInfo& info);
    bool queryUserState();
    bool deleteFriendByUserID(long userId);
    void checkOldVersionLinkman();

    // Asks for the page at syncIndex.
    void requestPage();
    // Asks for the page at syncIndex again after a failure: at once the first time, then
    // after the growing delay.
    void repeatPage();
    // Writes every entry of `rsp` in one transaction, or none: false (logged, rolled back)
    // when a row, the beginning or the commit fails.
    bool storePage(const Im::User::FriendGetListRsp& rsp);
    // Ends the open transaction after a failure; `what` names it in the log.
    void rollBack(const char* what);
    // Starts a synchronisation from `timestamp`: page 0 of list type `type`, no repeat pending.
    void startSync(int64_t timestamp, uint32_t type);
    // Sets USTATE of the listed users in one transaction (a failed row is logged and the others
    // kept; a failed commit is rolled back); `changed` (when given) receives every id with its
    // state, stored or not.
    void storeUserStates(const Im::User::UserStateInfos& rsp, QMap<long, Im::ImUserStateType>* changed);
    // The statement `sql` prepared once on `database` (with `bindOnce` binding the values that
    // never change) and kept in `slot` for the rows that follow; null (logged) when it cannot
    // be prepared.
    QSqlQuery* prepared(std::unique_ptr<QSqlQuery>& slot, const char* sql,
                        void (*bindOnce)(QSqlQuery&) = nullptr);
    // Writes every column of `info` with the kept statement `sql` (an update or an insert).
    bool writeContact(std::unique_ptr<QSqlQuery>& slot, const char* sql, const Im::User::FriendInfo& info,
                      const char* what);
    // Lets go of the kept statements and of the handle, before the connection is replaced.
    void releaseDatabase();

    static ImTblDevice* s_instance;
    QMap<long, Im::ImUserStateType> stateMap;
    int64_t syncTimestamp = 0;
    uint32_t syncIndex = 0;
    uint32_t syncType = 0;
    // Failures in a row (of the answer or of storing it) for the page at syncIndex, and the
    // delayed repeat.
    int failedPages_ = 0;
    // Page requests of this connection not yet answered or timed out. A request of an earlier
    // connection still times out, on its own timer, after a new sign-in: with none asked, that
    // failure is no page of the synchronisation running now and asks for nothing again (a
    // connection that is gone delivers no answers, only such failures).
    int pagesAsked_ = 0;
    int retryFirstMs_ = 1000;
    int retryMaxMs_ = 60000;
    QTimer retryTimer_;
    QSqlDatabase database;

    std::unique_ptr<QSqlQuery> existQuery_;
    std::unique_ptr<QSqlQuery> updateQuery_;
    std::unique_ptr<QSqlQuery> insertQuery_;
    std::unique_ptr<QSqlQuery> stateQuery_;
};

Q_DECLARE_METATYPE(Im::ImContactDetailMsg)
