-- The tables of the client's local database "korvani.db". The program never creates, alters
-- or drops a table: it reads the emoticons, adds invitee rows, updates the one upgrade row,
-- and the device client keeps its registered devices in t5device.

-- The emoticon catalogue of the chat panel; rows of a group are read in `sort` order.
CREATE TABLE emotion (
    id        INTEGER PRIMARY KEY,
    groupname TEXT NOT NULL,
    sort      INTEGER NOT NULL,
    qrc_path  TEXT NOT NULL,
    tooltip   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX emotion_group_sort ON emotion (groupname, sort);

-- The addresses each user (account name in lower case) entered as meeting invitees.
CREATE TABLE meetingee (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    username  TEXT,
    meetingee TEXT
);
CREATE INDEX meetingee_user ON meetingee (username, meetingee);

-- The upgrade reminder: one row, updated without condition.
CREATE TABLE upgrade (
    promptUpgrade       INTEGER NOT NULL DEFAULT 0,
    LastVersion         TEXT NOT NULL DEFAULT '',
    LastNoPromptVersion TEXT NOT NULL DEFAULT ''
);
INSERT INTO upgrade (promptUpgrade, LastVersion, LastNoPromptVersion) VALUES (0, '', '');

-- The meeting-room devices each user registered; a new Id stays above every earlier one.
CREATE TABLE t5device (
    Id       INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT,
    t5id     INTEGER
);
