-- Starts Ardour's engine on the dummy backend at 48 kHz in blocks of 512, its inputs playing a
-- sine: the engine of every session the Ardour tests make or read.
return function ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no dummy backend")
	backend:set_device_name ("Sine Wave")
	backend:set_sample_rate (48000)
	backend:set_buffer_size (512)
	assert (AudioEngine:start (false) == 0, "the dummy backend did not start")
end
