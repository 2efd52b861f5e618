// One vote (a poll of one or more questions) as the peer-data messages carry it. The core
// only carries votes between the message reader, the meeting window and the writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One answer option of a question.
struct VoteOption {
    std::wstring Text;
    int Count = 0;  // votes for this option; 0 in a start notice
};

// One question of a vote.
struct VoteItem {
    int Type = 0;  // kind of question
    std::wstring Content;
    std::vector<VoteOption> Options;
};

class CVoteInfo {
public:
    // Every new vote gets a fresh id (see MakeVoteID); one read from a message replaces it.
    CVoteInfo();
    CVoteInfo(const CVoteInfo&) = default;
    CVoteInfo(CVoteInfo&&) noexcept = default;
    CVoteInfo& operator=(const CVoteInfo&) = default;
    CVoteInfo& operator=(CVoteInfo&&) noexcept = default;
    virtual ~CVoteInfo() = default;

    uint32_t GetVotedUserCount() const { return m_dwVotedUserCount; }
    uint32_t GetGiveupUserCount() const { return m_dwGiveupUserCount; }

    static constexpr uint32_t kDefaultDurationMin = 15;

    uint32_t m_dwCreator = 0;
    uint32_t m_dwVoteID = 0;
    std::wstring m_strName;
    std::wstring m_strDesc;
    uint32_t m_dwDuration = kDefaultDurationMin;  // minutes
    uint8_t m_byRemember = 0;                     // keep the voters' names
    std::vector<VoteItem> m_vecItems;
    uint32_t m_dwVotedUserCount = 0;
    uint32_t m_dwGiveupUserCount = 0;

    // Low 16 bits of the next vote id; starts at 1 with the process.
    static std::atomic<uint32_t> m_dwVoteIDBase;

private:
    static uint32_t MakeVoteID();
};
