#pragma once
// A test host with one plug-in created and initialised, and the calls the
// tests make again and again: values and latency as the host reads them, and
// values set through flush while the plug-in is inactive.

#include "TestHost.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace clapt {
class PluginFixture : public ::testing::Test {
protected:
    PluginFixture(const char* libraryPath, const char* pluginId) : host(libraryPath), id(pluginId) {}

    void SetUp() override {
        ASSERT_TRUE(host.library.ok());
        ASSERT_TRUE(host.create(id));
        params = host.ext<PluginParams>(kExtParams);
        ASSERT_NE(params, nullptr);
    }

    double value(Id param) {
        double v = -1.0;
        EXPECT_TRUE(params->getValue(host.plugin, param, &v));
        return v;
    }

    void setInactive(Id param, double v) {
        EventList ev;
        OutputList out;
        ev.paramValue(0, param, v);
        params->flush(host.plugin, ev.input(), out.output());
    }

    std::uint32_t latency() { return host.ext<PluginLatency>(kExtLatency)->get(host.plugin); }

    TestHost host;
    const char* id;
    const PluginParams* params = nullptr;
};
}  // namespace clapt
