#pragma once
// A distribution service and an event service in this process, answering as the national
// environment does: the company's queue in NSU order, a page at a time, 137 past its end, the
// whole NF-e of a key only after its awareness event; every request is recorded.
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "inbox/inbox_services.h"
#include "inbox/inbox_store.h"

namespace inbox_fakes {

struct Authority {
    std::vector<nfe::DistDocument> queue;  // in NSU order
    std::map<std::string, std::string> wholeXml;  // by key, handed after 210210
    std::set<std::string> aware;
    std::set<std::string> unreachableFor;  // the event of these keys fails as a lost connection does
    std::size_t page = 2;
    int nextStatus = 0;  // answered once instead (656 ...)
    int eventStatus = 135;
    std::time_t clock = 1'800'000'000;
    std::vector<nfe::DistRequest> requests;
    std::vector<entry_import::ManifestationRequest> events;

    void addSummary(const std::string& key, const std::string& name, const std::string& value,
                    const std::string& xml = "<resNFe/>") {
        nfe::DistDocument d;
        d.nsu = inbox::nsuText(queue.size() + 1);
        d.kind = nfe::DistDocKind::Summary;
        d.schema = "resNFe_v1.01.xsd";
        d.xml = "<resNFe/>";
        d.accessKey = key;
        d.issuerCnpj = key.size() == 44 ? key.substr(6, 14) : "";
        d.issuerName = name;
        d.issuedAt = "2024-05-10T10:11:12-03:00";
        d.totalValue = value;
        d.situation = 1;
        queue.push_back(d);
        wholeXml[key] = xml;
    }

    nfe::DistAnswer answer(const nfe::DistRequest& r) {
        requests.push_back(r);
        nfe::DistAnswer a;
        if (nextStatus) {
            a.status = std::exchange(nextStatus, 0);
            a.reason = "Rejeicao: Consumo Indevido";
            return a;
        }
        const std::string max = inbox::nsuText(queue.size());
        if (!r.accessKey.empty()) {
            if (!aware.count(r.accessKey)) {
                a.status = 137;
                return a;
            }
            nfe::DistDocument d;
            d.nsu = inbox::nsuText(queue.size() + 1);
            d.kind = nfe::DistDocKind::WholeNfe;
            d.schema = "procNFe_v4.00.xsd";
            d.xml = wholeXml[r.accessKey];
            d.accessKey = r.accessKey;
            a.status = 138;
            a.documents.push_back(d);
            return a;
        }
        const unsigned long long from = inbox::nsuValue(r.lastNsu);
        for (std::size_t i = from; i < queue.size() && a.documents.size() < page; ++i) a.documents.push_back(queue[i]);
        a.status = a.documents.empty() ? 137 : 138;
        a.reason = a.documents.empty() ? "Nenhum documento localizado" : "Documento(s) localizado(s)";
        a.lastNsu = a.documents.empty() ? max : a.documents.back().nsu;
        a.maxNsu = max;
        return a;
    }

    entry_import::ManifestationAnswer event(const entry_import::ManifestationRequest& r) {
        if (unreachableFor.count(r.accessKey)) throw std::runtime_error("Falha de comunicação com a SEFAZ.");
        events.push_back(r);
        entry_import::ManifestationAnswer a;
        a.status = eventStatus;
        a.reason = eventStatus == 135 ? "Evento registrado e vinculado a NF-e" : "Rejeicao: Duplicidade de evento";
        a.environment = std::to_string(r.environment);
        a.protocol = eventStatus == 135 ? "135240000000001" : "";
        a.registeredAt = "2024-05-11T09:00:00-03:00";
        a.answerXml = "<retEvento><cStat>" + std::to_string(eventStatus) + "</cStat></retEvento>";
        if (eventStatus == 135 && r.eventType == 210210) aware.insert(r.accessKey);
        return a;
    }

    inbox::InboxServices services() {
        inbox::InboxServices s;
        s.distribution = [this](const nfe::DistRequest& r) { return answer(r); };
        s.event = [this](const entry_import::ManifestationRequest& r) { return event(r); };
        s.now = [this] { return clock; };
        return s;
    }
};

// A key of this issuer and number (check digit not computed: the inbox keeps what the service says).
inline std::string key(int number, const std::string& issuer = "12345678000195") {
    std::string n = std::to_string(number);
    return "3524" + std::string("05") + issuer + "55" + "001" + std::string(9 - n.size(), '0') + n + "1" + "00000001" +
           "0";
}

}  // namespace inbox_fakes
