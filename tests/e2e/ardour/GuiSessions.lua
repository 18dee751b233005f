-- The sessions of ArdourGuiTest.sh, through Ardour's headless Lua tool on the dummy backend.
--   ORVEL_ARDOUR_MAKE=<folder>: a new session "orvel" there, a stereo track "Orvel" fed by the
--     backend's sine generator with Orvel Brask inserted, its VIBE amount at 0.8, saved.
--   ORVEL_ARDOUR_READ=<folder>: the saved session there loaded, printing "plugins <count>",
--     "<parameter ID> <value>" for the values the test reads (as Ardour holds them, 0..1) and
--     "eqBandsMoved <count>", the bands whose EQ gain is off its centre. One session a run: the
--     tool crashes or hangs when it loads a second one.
-- Any error ends the script with a non-zero status.

dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "DummyEngine.lua") ()

-- The parameters the test reads, by the labels Ardour knows them by.
local labels = { vibeAmount = "Orvel Brask Amount", bypass = "Bypass" }

local function parameterIndex (plugin)
	local indexOf = {}
	for i = 0, plugin:parameter_count () - 1 do
		local ok = false
		indexOf[plugin:parameter_label (plugin:nth_parameter (i, ok))] = i
	end
	return indexOf
end

local function orvelTrack ()
	local track = Session:route_by_name ("Orvel")
	assert (not track:isnil (), "no track Orvel")
	return track
end

local made = os.getenv ("ORVEL_ARDOUR_MAKE")
if made then
	assert (create_session (made, "orvel", 48000), "no session")
	local track = Session:new_audio_track (2, 2, nil, 1, "Orvel", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ()
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	for c = 0, 1 do
		local port = track:input ():audio (c)
		if not port:connected () then port:connect ("system:capture_" .. (c + 1)) end
	end
	local processor = ARDOUR.LuaAPI.new_plugin (Session, "Orvel Brask", ARDOUR.PluginType.VST3, "")
	assert (not processor:isnil (), "Ardour does not know the plug-in")
	assert (track:add_processor_by_index (processor, 0, nil, true) == 0, "the plug-in could not be inserted")
	local indexOf = parameterIndex (processor:to_insert ():plugin (0))
	assert (indexOf[labels.vibeAmount], "no parameter " .. labels.vibeAmount)
	ARDOUR.LuaAPI.set_processor_param (processor, indexOf[labels.vibeAmount], 0.8)
	Session:save_state ("", false, false, false, false, false)
	close_session ()
	print ("made", 1)
end

local folder = os.getenv ("ORVEL_ARDOUR_READ")
if folder then
	assert (load_session (folder, "orvel"), "cannot load " .. folder)
	local track = orvelTrack ()
	local count = 0
	for i = 0, 15 do
		local processor = track:nth_plugin (i)
		if processor:isnil () then break end
		count = count + 1
		local insert = processor:to_insert ()
		local indexOf = parameterIndex (insert:plugin (0))
		for id, label in pairs (labels) do
			if indexOf[label] then
				local v = ARDOUR.LuaAPI.get_plugin_insert_param (insert, indexOf[label], false)
				print (id, v)
			end
		end
		local moved = 0
		for label, index in pairs (indexOf) do
			if string.find (label, "^Direct EQ %d") then
				local v = ARDOUR.LuaAPI.get_plugin_insert_param (insert, index, false)
				if math.abs (v - 0.5) > 0.001 then moved = moved + 1 end
			end
		end
		print ("eqBandsMoved", moved)
	end
	print ("plugins", count)
	close_session ()
end
