/* A small firmware to give the HEX tests files as the AVR toolchain writes them.
 * Flash image with code, a table in program memory and initialised data; an EEPROM image;
 * for the large part also a function placed above 64 KiB.
 *
 *   avr-gcc -mmcu=atmega8 -Os -o blink-m8.elf blink.c
 *   avr-objcopy -O ihex -R .eeprom blink-m8.elf blink-m8.hex
 *   avr-objcopy -O ihex -j .eeprom --change-section-lma .eeprom=0 blink-m8.elf blink-m8-eeprom.hex
 *   avr-gcc -mmcu=atmega2560 -Os -DHIGH_CODE -Wl,--section-start=.hightext=0x1F000 \
 *       -o blink-m2560.elf blink.c
 *   avr-objcopy -O ihex -R .eeprom blink-m2560.elf blink-m2560.hex
 */
#define F_CPU 8000000UL

#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <util/delay.h>

static const uint8_t pattern[] PROGMEM = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF,
                                          0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};
uint8_t EEMEM stored_speed = 42;
char EEMEM stored_name[] = "blink";
volatile uint8_t step = 3;

#ifdef HIGH_CODE
__attribute__((section(".hightext"), noinline)) uint8_t far_step(uint8_t v) {
    return (uint8_t)(v * 7 + 1);
}
#endif

int main(void) {
    uint8_t speed = eeprom_read_byte(&stored_speed);
    DDRB = 0xFF;
    for (uint8_t i = 0;; i = (uint8_t)((i + step) & 15)) {
#ifdef HIGH_CODE
        step = far_step(step) & 3;
#endif
        PORTB = pgm_read_byte(&pattern[i]);
        for (uint8_t d = 0; d < speed; ++d) {
            _delay_ms(1);
        }
    }
}
