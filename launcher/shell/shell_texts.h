// The launcher's own message texts: code page 936 byte strings, shown as they are.
#pragma once

namespace launcher::texts {

// 启动参数错误! / 提示
constexpr const char kBadStartParams[] = "\xc6\xf4\xb6\xaf\xb2\xce\xca\xfd\xb4\xed\xce\xf3!";
constexpr const char kHintTitle[] = "\xcc\xe1\xca\xbe";

constexpr const char kOleFailed[] = "OleInitialize Failed!";
constexpr const char kOleFailedTitle[] = "Failed";

// 是否确定退出微端？
constexpr const char kConfirmExit[] =
    "\xca\xc7\xb7\xf1\xc8\xb7\xb6\xa8\xcd\xcb\xb3\xf6\xce\xa2\xb6\xcb\xa3\xbf";
constexpr const char kConfirmExitTitle[] = "Zarnhold";

// The fullwidth exclamation mark at the end is part of the text.
constexpr const char kSaveError[] = "Failed to SaveFile, Please Restart Game To Reconnect\xa3\xa1";
// 文件正在被另一个人或程序使用。\n关闭任何可能使用这个文件的程序，再重试一次。
constexpr const char kFileBusy[] =
    "\xce\xc4\xbc\xfe\xd5\xfd\xd4\xda\xb1\xbb\xc1\xed\xd2\xbb\xb8\xf6\xc8\xcb\xbb\xf2\xb3\xcc"
    "\xd0\xf2\xca\xb9\xd3\xc3\xa1\xa3\n"
    "\xb9\xd8\xb1\xd5\xc8\xce\xba\xce\xbf\xc9\xc4\xdc\xca\xb9\xd3\xc3\xd5\xe2\xb8\xf6\xce\xc4"
    "\xbc\xfe\xb5\xc4\xb3\xcc\xd0\xf2\xa3\xac\xd4\xd9\xd6\xd8\xca\xd4\xd2\xbb\xb4\xce\xa1\xa3";
constexpr const char kNetworkGiveUp[] =
    "network connection is not response now.Please try again later.";
constexpr const char kTipTitle[] = "Tip";
// After the last restart when the manifest or a file was refused (not the network):
// 无法验证本次更新，请稍后再试或联系游戏客服。
constexpr const char kUpdateUnverified[] =
    "\xce\xde\xb7\xa8\xd1\xe9\xd6\xa4\xb1\xbe\xb4\xce\xb8\xfc\xd0\xc2\xa3\xac\xc7\xeb\xc9\xd4\xba\xf3"
    "\xd4\xd9\xca\xd4\xbb\xf2\xc1\xaa\xcf\xb5\xd3\xce\xcf\xb7\xbf\xcd\xb7\xfe\xa1\xa3";

}  // namespace launcher::texts
