namespace morva {}
