/*
 * Runs LV2 plug-ins in series on a stereo signal through lilv. The constructor loads every
 * installed bundle into a lilv world. load() then handles each stage in turn: it finds the plug-in
 * by URI, refuses any required feature outside the host's set, applies the control values given by
 * symbol, sorts and buffers every port, instantiates, connects and activates it. Each stage's
 * audio inputs are wired to the previous stage's outputs. After that, each block needs
 * beginBlock() and then run(), which calls the instances in order. The URID map and option values
 * stay members because the instances may keep pointers to them.
 */
#include "tools/lv2time/Lv2Chain.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace
{
// Atom buffers are vectors of 65536 / 8 = 8192 uint64 words. The same size is offered to the
// plug-ins as the sequenceSize option.
constexpr std::size_t atomCapacity = 65536; // bytes for a port's atom sequence
constexpr int stereo = 2;

// A lilv node that is freed when it goes out of scope.
struct Node
{
    // Takes ownership of the node. Copying is deleted so the node is freed exactly once.
    explicit Node (LilvNode* n)
        : node (n)
    {
    }
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};
} // namespace

// One plug-in instance with one Port per LV2 port, indexed by port number, so a port's index in
// `ports` is the index passed to lilv.
struct Lv2Chain::Instance
{
    // How a port is connected. A port that is neither audio, control nor atom stays scratch and
    // gets a block of floats to write into.
    enum class Kind
    {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        atomIn,
        atomOut,
        scratch
    };

    struct Port
    {
        Kind kind = Kind::scratch;
        // The plug-in reads or writes this value through the pointer it is connected to. `ports`
        // is sized before any port is connected, so these addresses do not move.
        float control = 0.0f;
        std::vector<float> samples;       // audio outputs and scratch ports
        // Storing the sequence as uint64 words gives the 8-byte alignment an atom sequence needs.
        std::vector<std::uint64_t> atoms; // atom sequences, 8-byte aligned
        LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (atoms.data()); }
    };

    LilvInstance* instance = nullptr;
    std::vector<Port> ports;
    // Index of the port that reports latency, or -1 when the plug-in has none.
    int latencyPort = -1;

    // An instance only reaches `instances` after activation, so the activation is undone before
    // the instance is freed.
    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }
};

// Loads every installed bundle, so that load() can find plug-ins by URI alone.
Lv2Chain::Lv2Chain()
    : world (lilv_world_new())
{
    lilv_world_load_all (world);
}

// Instances are freed first, while the world their plug-ins came from still exists.
Lv2Chain::~Lv2Chain()
{
    instances.clear();
    lilv_world_free (world);
}

// The URID map callback, where handle is the Lv2Chain. IDs are handed out from 1 upward in order
// of first sight, so 0 is never used. The first URI gets 1 and the next new one 2, and a repeated
// URI gets its old ID back.
std::uint32_t Lv2Chain::mapUri (void* handle, const char* uri)
{
    auto& urids = static_cast<Lv2Chain*> (handle)->urids;
    const auto found = urids.find (uri);
    if (found != urids.end())
        return found->second;
    const auto id = (std::uint32_t) urids.size() + 1;
    urids.emplace (uri, id);
    return id;
}

bool Lv2Chain::load (const std::vector<Stage>& stages, double sampleRate, int blockSize, std::string& error)
{
    // The plug-ins may keep what the features point to for their whole life: members hold it.
    uridMap = std::make_unique<LV2_URID_Map> (LV2_URID_Map{ this, &Lv2Chain::mapUri });
    // Min block 1, max and nominal blockSize, and the sequence size. The option entries point at
    // these elements.
    optionValues = { 1, blockSize, blockSize, (std::int32_t) atomCapacity };
    rateOption = (float) sampleRate;

    const auto urid = [this] (const char* uri) { return mapUri (this, uri); };
    const auto intType = urid (LV2_ATOM__Int), floatType = urid (LV2_ATOM__Float);
    // The value is taken by reference, so each option points into optionValues rather than at a
    // temporary.
    const auto intOption = [&] (const char* key, const std::int32_t& value)
    { return LV2_Options_Option{ LV2_OPTIONS_INSTANCE, 0, urid (key), sizeof (std::int32_t), intType, &value }; };
    // The list ends in an all-zero entry, which marks the end of an LV2 options array.
    options = { intOption (LV2_BUF_SIZE__minBlockLength, optionValues[0]),
                intOption (LV2_BUF_SIZE__maxBlockLength, optionValues[1]),
                intOption (LV2_BUF_SIZE__nominalBlockLength, optionValues[2]),
                intOption (LV2_BUF_SIZE__sequenceSize, optionValues[3]),
                { LV2_OPTIONS_INSTANCE, 0, urid (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rateOption },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // The feature structs are only read during instantiation; the data they point to is held in
    // members.
    const LV2_Feature mapFeature{ LV2_URID__map, uridMap.get() };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, options.data() };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    // A required feature outside this set fails the load. hardRTCapable is accepted with no
    // feature struct passed for it.
    const std::set<std::string> given{ LV2_URID__map, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
                                       LV2_CORE__hardRTCapable };

    const Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    const Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    const Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    const Node latencyDesignation (lilv_new_uri (world, LV2_CORE_PREFIX "latency"));
    const Node reportsLatency (lilv_new_uri (world, LV2_CORE__reportsLatency));
    const auto sequenceType = urid (LV2_ATOM__Sequence);

    // The first stage reads from these buffers; `previous` starts by pointing at them.
    inputs.assign (stereo, std::vector<float> ((std::size_t) blockSize, 0.0f));
    const float* previous[stereo] = { inputs[0].data(), inputs[1].data() };
    silence.assign ((std::size_t) blockSize, 0.0f);

    for (const auto& stage : stages)
    {
        const Node uri (lilv_new_uri (world, stage.uri.c_str()));
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.node);
        if (plugin == nullptr)
        {
            error = "no LV2 plug-in " + stage.uri + " (lv2ls lists the installed ones)";
            return false;
        }

        // The node list is freed on both the failure path and the success path.
        auto* required = lilv_plugin_get_required_features (plugin);
        LILV_FOREACH (nodes, i, required)
        {
            const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));
            if (given.count (feature) == 0)
            {
                lilv_nodes_free (required);
                error = stage.uri + " needs " + feature + ", which this host does not give";
                return false;
            }
        }
        lilv_nodes_free (required);

        auto holder = std::make_unique<Instance>();
        auto& in = *holder;
        const auto count = lilv_plugin_get_num_ports (plugin);
        in.ports.resize (count);
        std::vector<float> minimum (count), maximum (count), defaults (count);
        // The defaults array seeds each control port below, so the overrides that follow are
        // written into it. If a symbol is given twice, the last value wins.
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());

        for (const auto& [symbol, value] : stage.controls)
        {
            const Node symbolNode (lilv_new_string (world, symbol.c_str()));
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode.node);
            if (port == nullptr || !lilv_port_is_a (plugin, port, controlClass.node)
                || !lilv_port_is_a (plugin, port, inputClass.node))
            {
                error = stage.uri + " has no control input \"" + symbol + "\" (lv2info lists its ports)";
                return false;
            }
            if (!std::isfinite (value))
            {
                error = stage.uri + ": the value of " + symbol + " is not a number";
                return false;
            }
            defaults[lilv_port_get_index (plugin, port)] = value;
        }

        // A port with the latency designation is used first. The reportsLatency property in the
        // port loop is only a fallback when no such port exists.
        if (const auto* latency = lilv_plugin_get_port_by_designation (plugin, nullptr, latencyDesignation.node))
            in.latencyPort = (int) lilv_port_get_index (plugin, latency);

        int audioIns = 0, audioOuts = 0;
        for (std::uint32_t p = 0; p < count; ++p)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);
            auto& entry = in.ports[p];
            if (lilv_port_is_a (plugin, port, audioClass.node))
                entry.kind = isInput ? Instance::Kind::audioIn : Instance::Kind::audioOut;
            else if (lilv_port_is_a (plugin, port, controlClass.node))
            {
                entry.kind = isInput ? Instance::Kind::controlIn : Instance::Kind::controlOut;
                // A non-finite default, which lilv gives when the plug-in states none, becomes 0.
                entry.control = std::isfinite (defaults[p]) ? defaults[p] : 0.0f;
                if (!isInput && in.latencyPort < 0 && lilv_port_has_property (plugin, port, reportsLatency.node))
                    in.latencyPort = (int) p;
            }
            else if (lilv_port_is_a (plugin, port, atomClass.node))
                entry.kind = isInput ? Instance::Kind::atomIn : Instance::Kind::atomOut;

            // Audio inputs get no buffer of their own: they are connected to the previous stage's
            // output or to `silence`.
            if (entry.kind == Instance::Kind::atomIn || entry.kind == Instance::Kind::atomOut)
                entry.atoms.assign (atomCapacity / sizeof (std::uint64_t), 0);
            else if (entry.kind == Instance::Kind::audioOut || entry.kind == Instance::Kind::scratch)
                entry.samples.assign ((std::size_t) blockSize, 0.0f);
        }

        // If instantiation fails, `holder` is destroyed with a null instance, so its destructor
        // does nothing.
        in.instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (in.instance == nullptr)
        {
            error = "cannot instantiate " + stage.uri;
            return false;
        }

        // Audio inputs take the previous stage's outputs in order, extra ones (side chains)
        // silence; outputs past the second feed nothing.
        const float* outputsOfStage[stereo] = { previous[0], previous[1] };
        // Connects every port, giving each kind the buffer described at its declaration.
        for (std::uint32_t p = 0; p < count; ++p)
        {
            auto& entry = in.ports[p];
            void* location = nullptr;
            switch (entry.kind)
            {
                case Instance::Kind::audioIn:
                    // The cast is needed because connect_port takes void*. With four audio inputs,
                    // ports 0 and 1 get the previous left and right, and ports 2 and 3 get
                    // silence.
                    location = const_cast<float*> (audioIns < stereo ? previous[audioIns] : silence.data());
                    ++audioIns;
                    break;
                case Instance::Kind::audioOut:
                    // `outputsOfStage` starts as the previous outputs, so a stage without audio
                    // outputs passes the signal on to the next stage unchanged.
                    if (audioOuts < stereo)
                        outputsOfStage[audioOuts] = entry.samples.data();
                    ++audioOuts;
                    location = entry.samples.data();
                    break;
                case Instance::Kind::controlIn:
                case Instance::Kind::controlOut: location = &entry.control; break;
                case Instance::Kind::atomIn:
                case Instance::Kind::atomOut:
                    // The type is set once here; beginBlock() sets the size before each run.
                    entry.sequence()->atom.type = sequenceType;
                    location = entry.atoms.data();
                    break;
                case Instance::Kind::scratch: location = entry.samples.data(); break;
            }
            lilv_instance_connect_port (in.instance, p, location);
        }
        if (audioOuts == 1)
            outputsOfStage[1] = outputsOfStage[0]; // a mono plug-in feeds both sides
        previous[0] = outputsOfStage[0];
        previous[1] = outputsOfStage[1];

        // Activation comes after every port is connected. The holder is kept only once all of
        // these steps have succeeded.
        lilv_instance_activate (in.instance);
        instances.push_back (std::move (holder));
    }

    // With no stages, the outputs are the input buffers themselves.
    outputs[0] = previous[0];
    outputs[1] = previous[1];
    // Sets the sequence sizes now, so the atom buffers are valid from the first run.
    beginBlock();
    return true;
}

// Input sequences are reset to an empty body with no events. Output sequences are given their full
// capacity, because the plug-in overwrites the size with what it wrote. This must therefore run
// before every run().
void Lv2Chain::beginBlock() noexcept
{
    for (auto& in : instances)
        for (auto& port : in->ports)
        {
            if (port.kind == Instance::Kind::atomIn)
            {
                auto* sequence = port.sequence();
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
            else if (port.kind == Instance::Kind::atomOut)
            {
                // An output sequence tells the plug-in how much room it has.
                auto* sequence = port.sequence();
                // The capacity minus the 8-byte atom header: 65528 bytes of body.
                sequence->atom.size = (std::uint32_t) (atomCapacity - sizeof (LV2_Atom));
            }
        }
}

// Stages run in order, and each reads what the previous one wrote in this same call, so one call
// carries a block through the whole chain.
void Lv2Chain::run (int numSamples) noexcept
{
    for (auto& in : instances)
        lilv_instance_run (in->instance, (std::uint32_t) numSamples);
}

// Reads the values the plug-ins wrote to their latency ports during run(). Non-finite and
// non-positive values count as 0, and each value is rounded before summing: 64.4 and 127.6 give 64
// + 128 = 192.
int Lv2Chain::latencySamples() const noexcept
{
    int total = 0;
    for (const auto& in : instances)
        if (in->latencyPort >= 0)
        {
            const auto value = in->ports[(std::size_t) in->latencyPort].control;
            if (std::isfinite (value) && value > 0.0f)
                total += (int) std::lround (value);
        }
    return total;
}
