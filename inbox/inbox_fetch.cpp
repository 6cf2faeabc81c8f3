/*
 * Drives the distribution service for one company's inbox. fetchNew pages forward from the stored
 * last NSU and files each page into the InboxStore before it asks for the next one. fetchWhole
 * asks for a single NF-e by its access key. Both functions read and set the store's wait-until
 * time, so a 656 answer to either one blocks the other until that time passes. The store's state
 * is all that carries over between calls, and each page's request is rebuilt from it.
 */
#include "inbox/inbox_fetch.h"

#include <algorithm>
#include <cstdio>

#include "ui/ui_port.h"

namespace inbox {

namespace {

constexpr int kNothingNew = 137;
constexpr int kDocuments = 138;
constexpr int kTooManyRequests = 656;

// Text for an unexpected answer: the fixed prefix, then the service's status code and its reason.
std::string statusText(const nfe::DistAnswer& a) {
    return std::string(kMsgServico) + std::to_string(a.status) + " - " + a.reason;
}

}  // namespace

std::string localMinute(std::time_t at) {
    // localtime_r is POSIX; tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900
    // below.
    std::tm local{};
    ::localtime_r(&at, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                  local.tm_hour, local.tm_min);
    return text;
}

FetchOutcome fetchNew(InboxStore& inbox, const InboxServices& services, const nfe::DistRequest& base, bool clerkAsked,
                      ui::UiPort& ui) {
    FetchOutcome out;
    const std::time_t now = services.now();
    const InboxState& state = inbox.state();
    // A wait set by an earlier 656 answer is honoured before any request leaves. The outcome
    // reports 656, so the screen shows the message even on an automatic walk.
    if (state.waitUntil > now) {
        out.lastStatus = kTooManyRequests;
        out.message = std::string(kMsgAguarde) + localMinute(state.waitUntil) + ".";
        return out;
    }
    // An askedAt of 0 means the service was never asked. An automatic walk within the hour returns
    // an empty outcome: status 0, no message.
    if (!clerkAsked && state.askedAt != 0 && now - state.askedAt < kQuietSeconds) return out;

    // start anchors the progress bar at the NSU the walk began from.
    const unsigned long long start = nsuValue(state.lastNsu);
    bool more = true;
    while (more && out.requests < kMaxPages) {
        nfe::DistRequest request = base;
        // Re-read on every page because file() below advances the stored NSU, so each request
        // resumes from what has been filed.
        request.lastNsu = nsuText(nsuValue(inbox.state().lastNsu));
        request.nsu.clear();
        request.accessKey.clear();
        const nfe::DistAnswer answer = services.distribution(request);
        ++out.requests;
        out.lastStatus = answer.status;
        // Every answered request counts, whatever its status, so the quiet hour runs from the last
        // page asked.
        inbox.setAsked(services.now());
        for (const auto& skipped : answer.skipped) out.refused.push_back(skipped);
        if (answer.status == kTooManyRequests) {
            inbox.setWaitUntil(services.now() + kQuietSeconds);
            out.message = std::string(kMsgAguarde) + localMinute(inbox.state().waitUntil) + ".";
            break;
        }
        if (answer.status == kNothingNew) {
            // Filing no documents with the answer's last NSU still moves the stored NSU up to
            // where the service says the queue ends.
            inbox.file({}, answer.lastNsu);
            break;
        }
        if (answer.status != kDocuments) {
            out.message = statusText(answer);
            break;
        }
        const FilingResult filed = inbox.file(answer.documents, answer.lastNsu);
        out.filed += filed.filed;
        out.refused.insert(out.refused.end(), filed.refused.begin(), filed.refused.end());
        // A page that does not move the NSU on would be asked again forever.
        if (nsuValue(answer.lastNsu) <= nsuValue(request.lastNsu)) break;
        const unsigned long long last = nsuValue(inbox.state().lastNsu), max = nsuValue(answer.maxNsu);
        // Example: start 100, stored NSU 150 after filing and maxNsu 300 give total 200 and done
        // 50. Both are capped at 2^30 to fit an int. done is held at total - 1 or less, so the bar
        // never shows full mid-walk. A false return from progress (cancel) ends the loop with this
        // page already filed.
        const int total = static_cast<int>(std::min<unsigned long long>(std::max(max, last) - start, 1u << 30));
        const int done = static_cast<int>(std::min<unsigned long long>(last - start, 1u << 30));
        more = ui.progress(kMsgBuscando, std::min(done, std::max(total - 1, 0)), std::max(total, 1));
    }
    // Closes the bar however the loop ended.
    ui.progress(kMsgBuscando, 1, 1);
    if (out.message.empty()) {
        // A message already set (656 or an unexpected status) is kept. "Nothing new" is said only
        // when the last answer was 137 or 138.
        if (out.filed > 0) out.message = std::to_string(out.filed) + std::string(kMsgRecebidos);
        else if (out.lastStatus == kNothingNew || out.lastStatus == kDocuments) out.message = std::string(kMsgNadaNovo);
    }
    if (!out.refused.empty()) {
        out.message += kMsgRecusados;
        // Each refused document goes on its own line; "\r" is the line break these messages use.
        for (const auto& r : out.refused) out.message += "\r" + r;
    }
    return out;
}

bool fetchWhole(InboxStore& inbox, const InboxServices& services, const nfe::DistRequest& base, std::string_view key,
                std::string& message) {
    const std::time_t now = services.now();
    if (inbox.state().waitUntil > now) {
        message = std::string(kMsgAguarde) + localMinute(inbox.state().waitUntil) + ".";
        return false;
    }
    nfe::DistRequest request = base;
    // Only accessKey is left set, which makes this a by-key query instead of an NSU walk.
    request.lastNsu.clear();
    request.nsu.clear();
    request.accessKey = std::string(key);
    const nfe::DistAnswer answer = services.distribution(request);
    if (answer.status == kTooManyRequests) {
        inbox.setWaitUntil(services.now() + kQuietSeconds);
        message = std::string(kMsgAguarde) + localMinute(inbox.state().waitUntil) + ".";
        return false;
    }
    std::vector<nfe::DistDocument> whole;
    for (auto d : answer.documents) {
        // Keeps only whole NF-e documents whose key matches or is absent, then writes the key in
        // so that filing has it.
        if (d.kind != nfe::DistDocKind::WholeNfe || (!d.accessKey.empty() && d.accessKey != key)) continue;
        d.accessKey = std::string(key);
        whole.push_back(std::move(d));
    }
    if (answer.status != kDocuments || whole.empty()) {
        // A 137 answer, or a 138 answer with no matching whole NF-e, means the XML is not released
        // yet. Any other status is shown as the service's own text.
        message = answer.status == kDocuments || answer.status == kNothingNew ? std::string(kMsgXmlIndisponivel)
                                                                               : statusText(answer);
        return false;
    }
    // The last NSU of the walk stays: a by-key answer says nothing of the company's queue.
    const FilingResult filed = inbox.file(whole, "");
    if (!filed.refused.empty()) {
        // Only the first refusal's text reaches the clerk.
        message = filed.refused.front();
        return false;
    }
    // False also when the store filed nothing and refused nothing.
    return filed.filed > 0;
}

}  // namespace inbox
