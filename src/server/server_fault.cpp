// SPDX-License-Identifier: MIT
#include "server/server_fault.h"

namespace clockwren {

// Turns a fault into the Japanese text the user reads: a full message with the reason on a line
// below it, or a short status line with the number of unsent stamps. Both functions work from
// their arguments alone and keep no state, so telling a cause only once is left to the caller.
// None gives an empty message even when a reason is passed.
std::string ServerFaultMessage(ServerFault fault, const std::string& reason) {
    std::string text;
    switch (fault) {
        case ServerFault::None:
            return {};
        case ServerFault::Unreachable:
            text =
                "サーバーに接続できません。打刻は記録ファイルに保存されています。接続できしだい送信します。";
            break;
        case ServerFault::LoginRefused:
            text =
                "サーバーへのログインが拒否されました。ユーザー名・パスワード（~/.pgpass "
                "など）と接続の設定を確認してください。打刻は記録ファイルに保存されています。";
            break;
        case ServerFault::MissingTable:
            text =
                "サーバーに打刻を記録する表がありません。管理者にデータベースの設定を確認してください。打刻は"
                "記録ファイルに保存されています。";
            break;
        case ServerFault::StampRefused:
            text = "サーバーが打刻を受け付けませんでした。打刻は記録ファイルに保存されています。";
            break;
        case ServerFault::Unavailable:
            text =
                "この版のプログラムはサーバーへの記録に対応していません。打刻は記録ファイルにだけ保存されます"
                "。";
            break;
    }
    if (!reason.empty()) {
        text += "\n" + reason;
    }
    return text;
}

std::string ServerStatusText(ServerFault fault, std::size_t waiting) {
    // Both must hold: a fault with nothing waiting still shows, so Unreachable with 0 gives its
    // text with "未送信 0 件".
    if (fault == ServerFault::None && waiting == 0) {
        return {};
    }
    const std::string count = "未送信 " + std::to_string(waiting) + " 件";
    switch (fault) {
        case ServerFault::None:
            return "サーバーへ送信中（" + count + "）";
        case ServerFault::Unreachable:
            return "サーバーに接続できません（" + count + "）";
        case ServerFault::LoginRefused:
            return "サーバーへのログインが拒否されました（" + count + "）";
        case ServerFault::MissingTable:
            return "サーバーに打刻の表がありません（" + count + "）";
        case ServerFault::StampRefused:
            return "サーバーが打刻を受け付けません（" + count + "）";
        case ServerFault::Unavailable:
            return "サーバーへの記録はこの版では使えません";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {};
}

}  // namespace clockwren
