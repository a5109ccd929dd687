#pragma once

// Window resource numbers of the part table page module.
namespace ResourceId {
// Dialog templates.
inline constexpr int PptPage = 24102;
inline constexpr int ExcludeDialog = 24137;
inline constexpr int AddPptDialog = 24138;

// Tool bars (each with a bitmap of the same number).
inline constexpr int PptToolBar = 24129;
inline constexpr int ExcludeToolBar = 24133;
inline constexpr int IncludeToolBar = 24135;

// Commands (also the string table entries 24138..24141).
inline constexpr int CmdAddPpt = 24136;
inline constexpr int CmdRemovePpt = 24137;
inline constexpr int CmdAddExclude = 24138;
inline constexpr int CmdRemoveExclude = 24139;
inline constexpr int CmdAddInclude = 24140;
inline constexpr int CmdRemoveInclude = 24141;

// Controls of the page.
inline constexpr int LabelPpt = 24001;
inline constexpr int LabelExclude = 24002;
inline constexpr int LabelInclude = 24004;
inline constexpr int UseLibraryPptBox = 24006;
inline constexpr int MergePptBox = 24007;
inline constexpr int MatchCaseBox = 24008;
inline constexpr int PptList = 24009;
inline constexpr int ExcludeList = 24010;
inline constexpr int IncludeList = 24011;

// Controls of the entry dialogs.
inline constexpr int ExcEdit = 24020;
inline constexpr int ExcPrompt = 24021;
inline constexpr int AddDirectoryButton = 24023;
inline constexpr int AddFileButton = 24024;
inline constexpr int AddEdit = 24025;
inline constexpr int AddPrompt = 24026;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int ToolBarControlId = 0xE800;
} // namespace ResourceId
