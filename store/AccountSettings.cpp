#include "AccountSettings.h"

#include "Database.h"

namespace vendrel::store {

AccountSettings AccountSettings::fromRow(const Row& row) {
    AccountSettings s;
    for (std::size_t i = 0; i < s.relistCategories.size(); ++i)
        s.relistCategories[i] = row.yes("goods_in_stock_" + std::to_string(i));
    s.relistLimit = row.integer("goods_up_count");
    s.intervalMinutes = row.integer("goods_up_timeout");
    s.keepQuantity = row.yes("goods_num_existing");
    s.relistQuantity = row.integer("goods_num");
    s.window1Start = row.date("starttime1");
    s.window1End = row.date("endtime1");
    s.window2Start = row.date("starttime2");
    s.window2End = row.date("endtime2");
    s.window3Start = row.date("starttime3");
    s.window3End = row.date("endtime3");
    s.showNotice = row.yes("ShowInfoTip");
    s.recommendFillAll = row.yes("Recommend_num_existing");
    s.recommendCount = row.integer("Recommend_num");
    s.autoRate = row.yes("AutoComment");
    s.commentType = row.integer("CommentType");
    s.commentText = row.text("CommentText");
    s.recommendPageBudget = row.integer("Recommend_CheckPageCount");
    s.recommendCheckMode = row.integer("Recommend_Option");
    s.recommendKeyword = row.text("RecommendTitle");
    s.enableAutoRecommend = row.yes("EnableAutoRecomment");
    s.enableAutoRelist = row.yes("EnableAutoup");
    return s;
}

} // namespace vendrel::store
