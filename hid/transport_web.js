// The page's side of the WebHID transport (transport_web.cpp), run inside the module: the
// devices granted so far under numbers of their own, the input reports of each opened device
// waiting to be read, and the browser's connect and disconnect events.
Module.halvexWebHid = {
  devices: new Map(),  // number -> HIDDevice
  numbers: new Map(),  // HIDDevice -> number
  next: 1,
  channels: new Map(),  // number -> {reports, wake, gone, listener}
  installed: false,

  install() {
    if (this.installed || typeof navigator === 'undefined' || !navigator.hid) return;
    this.installed = true;
    navigator.hid.addEventListener('connect', () => this.deliver(0x8000));
    navigator.hid.addEventListener('disconnect', event => {
      const n = this.numbers.get(event.device);
      if (n !== undefined) {
        const channel = this.channels.get(n);
        if (channel) {
          channel.gone = true;
          if (channel.wake) channel.wake();
        }
        this.numbers.delete(event.device);
        this.devices.delete(n);
      }
      this.deliver(0x8004);
    });
  },

  numberOf(device) {
    let n = this.numbers.get(device);
    if (n === undefined) {
      n = this.next++;
      this.numbers.set(device, n);
      this.devices.set(n, device);
    }
    return n;
  },

  async list() {
    if (typeof navigator === 'undefined' || !navigator.hid) return [];
    const granted = await navigator.hid.getDevices();
    return granted.map(device => this.numberOf(device));
  },

  async open(n) {
    const device = this.devices.get(n);
    if (!device) return false;
    try {
      if (!device.opened) await device.open();
    } catch (error) {
      return false;  // the system does not let the browser open it
    }
    if (!this.channels.has(n)) {
      const channel = {reports: [], wake: null, gone: false, listener: null};
      channel.listener = event => {
        const report = new Uint8Array(65);
        report[0] = event.reportId;
        const data = new Uint8Array(event.data.buffer, event.data.byteOffset,
                                    Math.min(64, event.data.byteLength));
        report.set(data, 1);
        channel.reports.push(report);
        if (channel.wake) channel.wake();
      };
      device.addEventListener('inputreport', channel.listener);
      this.channels.set(n, channel);
    }
    return true;
  },

  async close(n) {
    const device = this.devices.get(n);
    const channel = this.channels.get(n);
    this.channels.delete(n);
    if (channel) {
      if (device) device.removeEventListener('inputreport', channel.listener);
      if (channel.wake) channel.wake();
    }
    try {
      if (device && device.opened) await device.close();
    } catch (error) {
      // A device that has left is closed already.
    }
  },

  // A report (65 bytes, the report id first), 0 on the time-out, -1 for a device that is
  // closed or gone.
  async read(n, timeoutMs) {
    const channel = this.channels.get(n);
    if (!channel || channel.gone) return -1;
    if (channel.reports.length === 0) {
      await new Promise(resolve => {
        const timer = setTimeout(resolve, timeoutMs);
        channel.wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
      channel.wake = null;
    }
    if (channel.gone || this.channels.get(n) !== channel) return -1;
    return channel.reports.length > 0 ? channel.reports.shift() : 0;
  },

  // The controller's output report has 64 data bytes; a shorter one goes out padded with
  // zeros, as the kernel pads a short write.
  async write(n, reportId, data) {
    const device = this.devices.get(n);
    if (!device || !device.opened) return false;
    const padded = new Uint8Array(Math.max(64, data.length));
    padded.set(data);
    try {
      await device.sendReport(reportId, padded);
      return true;
    } catch (error) {
      return false;
    }
  },

  // Event handlers must not enter the program while it waits for a promise: they deliver
  // once it has returned to the page.
  deliver(code) {
    if (Asyncify.currData) {
      setTimeout(() => this.deliver(code), 10);
      return;
    }
    Module._halvex_web_hid_device_change(code);
  },
};
