package main

import "errors"

func runDashboard(args []string) error { return errors.New("not yet") }
