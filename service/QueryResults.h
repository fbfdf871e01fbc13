#pragma once

#include "service/CaseInsensitiveLess.h"
#include "service/HardwareInfo.h"

#include <QString>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

struct GroupInfo {
    QString id;
    QString name;
    std::int32_t count = 0;
};

// Names from tPcBaseInfo, compared exactly.
using MachineSet = std::unordered_set<std::wstring>;
// Machine name to hardware; names differing only in ASCII case are one key.
using HardwareMap = std::map<std::wstring, HardwareInfo, CaseInsensitiveLess>;
// Group id to group with its count of known members.
using GroupMap = std::map<QString, GroupInfo>;
// Machine name to its group (count 0), case-sensitive.
using ClientGroupMap = std::map<std::wstring, GroupInfo, Utf16Less>;
// Group id to online clients.
using OnlineCountMap = std::map<QString, int>;
// Machine names listed in tClientGroup, in the locale's code page.
using GroupedClientNameSet = std::set<std::string, CaseInsensitiveLess>;

// Why a query failed: no whole reply came (no connection, a time-out, the
// connection closed), or one came that could not be used (a non-zero status,
// a column count other than the statement's, cells that do not parse).
enum class ServiceFailure { None, NoAnswer, UnusableAnswer };
