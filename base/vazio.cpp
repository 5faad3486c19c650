// Keeps a layer's library buildable while the layer has no sources of its own yet.
