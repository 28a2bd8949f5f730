#pragma once
// Headers and initial widths (pixels) of the list views, column 0 (the row number) first,
// in the order of the columns' names (records/record_columns.h).

#include <iterator>
#include <span>

#include "records/record_columns.h"

namespace qelt {

struct ListColumn {
    const char16_t* header;
    int width;
};

inline constexpr ListColumn kMonitorColumns[] = {
    {u"序号", 50},      {u"交易号", 230}, {u"日期", 170},
    {u"名称备注", 168}, {u"金额", 80},    {u"状态", 100},
};

inline constexpr ListColumn kProductColumns[] = {
    {u"序号", 45},
    {u"商品标示符", 76},
    {u"商品名称/内容", 244},
    {u"价格", 70},
};

inline constexpr ListColumn kSoldColumns[] = {
    {u"序号", 50},    {u"类型", 90}, {u"商品名称/内容", 170}, {u"支付宝交易号", 185},
    {u"QQ邮箱", 120}, {u"金额", 70}, {u"状态/时间", 111},
};

// The 待处理 list; its view shows the columns in another order (shell/unserved_panel.cpp).
inline constexpr ListColumn kUnservedColumns[] = {
    {u"序号", 40},  {u"交易号", 190}, {u"时间", 130},     {u"备注", 120},
    {u"金额", 50},  {u"识别符", 60},  {u"QQ号码", 80},    {u"原因", 80},
    {u"详情", 150}, {u"次数", 40},    {u"下次重试", 130}, {u"处理", 150},
};

static_assert(std::size(kMonitorColumns) == kMonitorListColumns + 1);
static_assert(std::size(kProductColumns) == kProductListColumns + 1);
static_assert(std::size(kSoldColumns) == kSoldListColumns + 1);
static_assert(std::size(kUnservedColumns) == kUnservedListColumns + 1);

}  // namespace qelt
