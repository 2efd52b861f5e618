// What the contacts pages read of the running application: its data container, its contact
// sign-in and whether the meeting window is being built. Each answers "none" outside the
// application (tests of rows and benchmarks have none). Main thread only.
#pragma once

class IConfDataContainer;
struct LoginParam;

namespace contacts {

IConfDataContainer* container();
bool isLogin();
bool isInMeeting();
// True while the meeting manager builds the meeting window and the running meeting.
bool isCreatingMeeting();
// A fresh copy of the login record; false (record untouched) without a configuration.
bool readLogin(LoginParam& login);

}  // namespace contacts
