#pragma once

#include "DateTime.h"

#include <array>
#include <string>

namespace vendrel::store {

class Row;

// The per-account settings the settings page shows and saves (columns of `users`).
struct AccountSettings {
    std::array<bool, 8> relistCategories{}; // goods_in_stock_0 .. goods_in_stock_7
    long long relistLimit = 0;              // goods_up_count
    long long intervalMinutes = 0;          // goods_up_timeout
    bool keepQuantity = false;              // goods_num_existing
    long long relistQuantity = 0;           // goods_num
    // The three daily windows (starttime1/Endtime1 ...); only the time of day counts.
    DateTime window1Start = 0, window1End = 0, window2Start = 0, window2End = 0, window3Start = 0,
             window3End = 0;
    bool showNotice = false;           // ShowInfoTip
    bool recommendFillAll = false;     // Recommend_num_existing
    long long recommendCount = 0;      // Recommend_num
    bool autoRate = false;             // AutoComment
    long long commentType = 0;         // CommentType
    std::string commentText;           // CommentText
    long long recommendPageBudget = 0; // Recommend_CheckPageCount
    long long recommendCheckMode = 0;  // Recommend_Option
    std::string recommendKeyword;      // RecommendTitle
    // Shown, never saved.
    bool enableAutoRecommend = false; // EnableAutoRecomment
    bool enableAutoRelist = false;    // EnableAutoup

    static AccountSettings fromRow(const Row& row);
};

} // namespace vendrel::store
