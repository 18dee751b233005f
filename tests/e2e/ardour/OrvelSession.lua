-- A headless Ardour session on the dummy backend: a stereo track fed by the backend's sine
-- generator, with the installed Orvel Brask bundle inserted. Prints "key value" lines that
-- ArdourTest.sh checks; any error ends the script with a non-zero status.
local sessionDir = assert (os.getenv ("ORVEL_ARDOUR_SESSION"), "ORVEL_ARDOUR_SESSION not set")

local function settle (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end
local function peakDb (track) return track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak) end
-- The peak once it holds still: a loaded machine may take longer than a second to pass a change
-- through the dummy backend's real-time cycle.
local function steadyPeakDb (track)
	settle (1)
	local last = peakDb (track)
	for _ = 1, 20 do
		settle (0.5)
		local now = peakDb (track)
		if math.abs (now - last) < 0.05 then return now end
		last = now
	end
	return last
end

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "DummyEngine.lua") ()
assert (create_session (sessionDir, "orvel", 48000), "no session")

local tracks = Session:new_audio_track (2, 2, nil, 1, "Orvel", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
for c = 0, 1 do
	local port = track:input ():audio (c)
	if not port:connected () then port:connect ("system:capture_" .. (c + 1)) end
end

-- The level of the backend's generator, measured at the track's input.
track:set_meter_point (ARDOUR.MeterPoint.MeterInput, false)
print ("input_db", steadyPeakDb (track))
track:set_meter_point (ARDOUR.MeterPoint.MeterPostFader, false)

local processor = ARDOUR.LuaAPI.new_plugin (Session, "Orvel Brask", ARDOUR.PluginType.VST3, "")
assert (not processor:isnil (), "Ardour does not know the plug-in")
assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in could not be inserted")
local insert = processor:to_insert ()
local plugin = insert:plugin (0)
print ("name", plugin:name ())
print ("parameters", plugin:parameter_count ())

local indexOf = {}
for i = 0, plugin:parameter_count () - 1 do
	local ok = false
	indexOf[plugin:parameter_label (plugin:nth_parameter (i, ok))] = i
end
for _, label in ipairs ({ "Auto Gain", "Glue Enable", "Glue Threshold", "Glue Makeup", "Volume" }) do
	assert (indexOf[label], "no parameter " .. label)
end
print ("volume_default", ARDOUR.LuaAPI.get_plugin_insert_param (insert, indexOf["Volume"], false))

-- Every stage neutral: auto gain, the one on by default, goes off.
ARDOUR.LuaAPI.set_processor_param (processor, indexOf["Auto Gain"], 0)
local neutral = steadyPeakDb (track)
print ("plugin_latency", processor:signal_latency ())
print ("track_latency", track:signal_latency ())
print ("neutral_db", neutral)

-- GLUE on, its threshold at the top (no compression) and its makeup at +12 dB.
ARDOUR.LuaAPI.set_processor_param (processor, indexOf["Glue Enable"], 1)
ARDOUR.LuaAPI.set_processor_param (processor, indexOf["Glue Threshold"], 1)
ARDOUR.LuaAPI.set_processor_param (processor, indexOf["Glue Makeup"], 1)
print ("makeup_db", steadyPeakDb (track))

close_session ()
print ("done", 1)
