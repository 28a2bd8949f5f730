#pragma once
// The pages of the window's tab control and which of them each toolbar button selects.

namespace qelt {

enum WindowPage {
    kSignInPage = 0,    // "登陆支付宝"
    kStockPage = 1,     // "商品管理"
    kSoldPage = 2,      // "已发货商品"
    kMonitorPage = 3,   // "监控订单"
    kHelpPage = 4,      // "使用帮助"
    kSettingsPage = 5,  // "Lumi设置软件"
};

inline constexpr int kToolbarButtons = 5;

// The page that toolbar button `index` (0-based) selects, or -1 for none. Page 2 has no button:
// the sold-goods button and the tab headers reach it.
constexpr int PageOfToolbarButton(int index) {
    constexpr int pages[kToolbarButtons] = {kSignInPage, kStockPage, kMonitorPage, kHelpPage,
                                            kSettingsPage};
    return index >= 0 && index < kToolbarButtons ? pages[index] : -1;
}

}  // namespace qelt
