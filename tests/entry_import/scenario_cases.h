#pragma once
// Helpers of the scenario tests: reading an NF-e through the file button, what the scripted
// front end printed, and tables of cases that each build a company, read and check.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"

namespace scenario_cases {

using fixture::Company;
using fixture::field;
using fixture::RunResult;
using nfe_fixture::Invoice;
using nfe_fixture::Item;
using nfe_fixture::replaced;

// Reads one NF-e: the file dialog answers with it and the file button is pressed.
inline std::string readScenario(const std::string& file, const std::string& answersBefore = "",
                         const std::string& stepsAfter = "") {
    return "file " + file + "\n" + answersBefore + "press btnXML\n" + stepsAfter;
}

inline RunResult importInvoice(Company& c, const Invoice& inv, const std::string& answers = "",
                        const std::string& steps = "") {
    c.build();
    const auto file = c.writeFile("nota.xml", inv.xml());
    return c.run(readScenario(file.string(), answers, steps));
}

using fixture::shown;

inline bool has(const RunResult& r, const std::string& text) { return r.shows(text); }

using Check = std::function<void(const RunResult&, const Company&)>;

struct ReadCase {
    std::string label;
    std::function<void(Company&, Invoice&)> setUp;
    std::string answers;  // queued before the file button
    std::string steps;    // after the read
    Check check;
};

inline void runCases(const std::vector<ReadCase>& cases) {
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.label);
        Company c;
        Invoice inv;
        if (rc.setUp) rc.setUp(c, inv);
        RunResult r = importInvoice(c, inv, rc.answers, rc.steps);
        EXPECT_EQ(r.status, 0) << r.output;
        rc.check(r, c);
        if (::testing::Test::HasFailure()) std::cerr << rc.label << ":\n" << r.output << "\n";
    }
}

#define ROW0(r, part) (r).part().at(0)

}  // namespace scenario_cases
